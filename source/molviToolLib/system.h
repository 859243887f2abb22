#pragma once

namespace molvi {

class System {
public:
};

} // namespace molvi
