#pragma once

namespace molvi {

class Info {
public:
};

} // namespace molvi
