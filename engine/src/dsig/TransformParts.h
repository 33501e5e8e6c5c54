// The element and environment of a transform, which the XML-Security library keeps
// protected: what is needed to put another transform object in its place.
#pragma once

#include <xsec/dsig/DSIGTransform.hpp>

namespace notar2 {

struct TransformParts : DSIGTransform {
    static xercesc::DOMNode* node(const DSIGTransform& transform) {
        return transform.*(&TransformParts::mp_txfmNode);
    }
    static const XSECEnv* env(const DSIGTransform& transform) {
        return transform.*(&TransformParts::mp_env);
    }
};

}  // namespace notar2
