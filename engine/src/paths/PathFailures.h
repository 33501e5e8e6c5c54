// How a signing path turns the exceptions of the XML and security libraries into its codes.
#pragma once

#include <cstdint>

namespace notar2 {

// Records the exception being handled and returns its code: an XML-Security exception gives
// `securityCode`, an XML exception -7, a DOM exception -8, a thrown text (a C string or a
// standard exception, whose text is recorded) or anything else 0.  A token's failure noted
// while the key signed (TokenFailure.h) gives its own code instead.  Call only inside a catch
// block.
int32_t recordCurrentException(int32_t securityCode);

}  // namespace notar2
