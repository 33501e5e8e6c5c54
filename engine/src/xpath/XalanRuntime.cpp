/*
 * Brings Xalan up in two stages and takes it down in reverse, with one file-level variable
 * recording the last stage that completed. A failed start goes through the same teardown as a
 * normal stop, which puts the variable back to None, so a later start begins from the first stage
 * again.
 */
#include "XalanRuntime.h"

#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <exception>

namespace notar2::xpath {
namespace {

// How far start-up got, so that termination undoes exactly what was done.
enum class Stage { None, Evaluator, Transformer };

Stage gStage = Stage::None;

std::string describe(const xercesc::XMLException& error) {
    char* text = xercesc::XMLString::transcode(error.getMessage());
    std::string message = text != nullptr ? text : "";
    xercesc::XMLString::release(&text);
    return message;
}

}  // namespace

bool startXalan(std::string& why) {
    if (gStage != Stage::None) {
        return true;
    }
    try {
        xalanc::XPathEvaluator::initialize();
        // Recorded only once initialize() has returned, so a throw leaves gStage naming the last
        // stage that needs undoing.
        gStage = Stage::Evaluator;
        xalanc::XalanTransformer::initialize();
        gStage = Stage::Transformer;
        return true;
    } catch (const xercesc::XMLException& error) {
        why = describe(error);
    } catch (const std::exception& error) {
        why = error.what();
    } catch (...) {
        why = "unknown exception";
    }
    // Has to come before stopXalan(), which resets gStage: a throw from the second initialize()
    // leaves Evaluator here and so selects the transformer message.
    why = (gStage == Stage::None ? "Xalan's XPath evaluator did not start: "
                                 : "Xalan's transformer did not start: ") +
          why;
    stopXalan();
    return false;
}

void stopXalan() {
    // Each case falls through to undo the earlier stages as well.
    switch (gStage) {
        case Stage::Transformer:
            xalanc::XalanTransformer::terminate();
            [[fallthrough]];
        case Stage::Evaluator:
            xalanc::XPathEvaluator::terminate();
            [[fallthrough]];
        case Stage::None:
            break;
    }
    gStage = Stage::None;
}

}  // namespace notar2::xpath
