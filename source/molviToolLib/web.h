#pragma once

namespace molvi {

class Web {
public:
};

} // namespace molvi
