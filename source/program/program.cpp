#include "program/program.h"

namespace molvi {

Program program;

} // namespace molvi
