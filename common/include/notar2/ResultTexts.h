// The texts the toolkit's programs show for the engine's result codes.
#pragma once

#include <string>

namespace notar2 {

// The text of a result code; "None" for a code without one (1, success, among them).
std::string codeText(int code);

// True for the codes of the certificate checks (-13 to -40): a signature was still made or
// checked, but the certificate did not pass.
bool isCertificateCheckCode(int code);

}  // namespace notar2
