// A test suite that calls the XML and signature libraries directly: they are started once
// for the suite and stopped after it.
#pragma once

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

namespace notar2 {

class XmlLibrariesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        xercesc::XMLPlatformUtils::Initialize();
        XSECPlatformUtils::Initialise();
    }
    static void TearDownTestSuite() {
        XSECPlatformUtils::Terminate();
        xercesc::XMLPlatformUtils::Terminate();
    }
};

}  // namespace notar2
