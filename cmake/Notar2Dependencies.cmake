# Third-party libraries, all from the distribution's -dev packages (scripts/setup.sh).

find_package(PkgConfig REQUIRED)
find_package(XercesC 3.2 REQUIRED)
find_package(XalanC 1.12 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(XmlSecurityC REQUIRED IMPORTED_TARGET xml-security-c>=2.0)

# One target for the XML stack the engine is built on.  Xalan is not in it: only the XPath
# module (engine/src/xpath) links it, and the engine loads that module when XPath is needed.
add_library(notar2_xml INTERFACE)
add_library(notar2::xml ALIAS notar2_xml)
target_link_libraries(notar2_xml INTERFACE PkgConfig::XmlSecurityC XercesC::XercesC)
