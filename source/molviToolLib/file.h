#pragma once

namespace molvi {

class File {
public:
};

} // namespace molvi
