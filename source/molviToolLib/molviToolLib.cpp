#include "molviToolLib/molviToolLib.h"

namespace molvi {

MolviToolLib f;

} // namespace molvi
