#pragma once

namespace molvi {

class Data {
public:
};

} // namespace molvi
