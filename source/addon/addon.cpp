/*
 * Defines Addon's destructor out of line on Windows; elsewhere it adds nothing.
 */
#include "addon/addon.h"

namespace molvi {

#ifdef _WIN32
Addon::~Addon() = default;
#endif

} // namespace molvi
