#pragma once

// The operating-system layer: free functions, no Qt, one implementation per platform.
namespace molvi::platform {
}
