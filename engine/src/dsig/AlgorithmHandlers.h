// Signature methods whose handling by the library is replaced or added: HMAC with an
// HMACOutputLength equal to the hash's whole output, and DSA with SHA-256.
#pragma once

namespace notar2 {

// Registers the engine's handlers with the library's algorithm mapper.  Called once after the
// library has started; the mapper owns copies of the handlers and frees them when it stops.
void registerAlgorithmHandlers();

}  // namespace notar2
