#include "xml/SafeParser.h"

namespace notar2 {
namespace {
// Ample for documents that use entities, and a quick end to those built to explode.
constexpr XMLSize_t kEntityExpansionLimit = 10000;
}  // namespace

SafeParser::SafeParser() : parser_(nullptr, &memory_) {
    parser_.setDoNamespaces(true);
    parser_.setCreateEntityReferenceNodes(true);
    parser_.setLoadExternalDTD(false);
    parser_.setDisableDefaultEntityResolution(true);
    limits_.setEntityExpansionLimit(kEntityExpansionLimit);
    parser_.setSecurityManager(&limits_);
}

}  // namespace notar2
