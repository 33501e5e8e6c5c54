// The names a XAdES signature is written with and read by.
#pragma once

namespace notar2 {

inline constexpr const char* kXadesNamespace = "http://uri.etsi.org/01903/v1.3.2#";
inline constexpr const char* kXadesPrefix = "xades";
inline constexpr const char* kSignatureNamespaceUri = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char* kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
// The Type of the Reference that signs the SignedProperties.
inline constexpr const char* kSignedPropertiesType = "http://uri.etsi.org/01903#SignedProperties";
// The canonicalisation of the signature value that the time-stamps cover.
inline constexpr const char* kInclusiveC14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr const char* kInclusiveC14nWithComments =
    "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
inline constexpr const char* kExclusiveC14n = "http://www.w3.org/2001/10/xml-exc-c14n#";
// The extended key usage of a time-stamping authority.
inline constexpr const char* kTimeStampingUsage = "1.3.6.1.5.5.7.3.8";

}  // namespace notar2
