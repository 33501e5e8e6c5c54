// Which attributes are Ids.  The attributes named Id, ID or id (without namespace), and xml:id,
// which is an Id wherever it stands, declared or not, are registered as Ids, so that "#name"
// references find their element.  A value that stands on two elements is reported when
// verifying, and refused when signing, since a reference to it could be made to point at either.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace notar2 {

// Whether the attribute node counts as an Id.
bool isIdAttribute(const xercesc::DOMNode& attribute);

// The Id a same-document URI names ("#name", "#xpointer(id('name'))"), "" for the whole
// document, or nothing for a URI of another document.  A form not recognised counts as the
// whole document.
std::optional<std::u16string> sameDocumentTarget(const XMLCh* uri);

// Registers the Id attributes and returns the values found on more than one element.
std::set<std::string> registerIdAttributes(xercesc::DOMDocument* document);

// The Id values of a document: those it holds and those a signature being made gives to the
// elements it selects.
class IdClaims {
  public:
    // Registers the Id attributes of the subtree of `root` and takes note of their values.
    void addExisting(xercesc::DOMElement* root);
    // Gives `id` to `element` (the caller sets the attribute).
    void claim(const xercesc::DOMElement* element, const std::string& id);
    // Whether `id` stands on an element.
    bool holds(const std::string& id) const { return owners_.count(id) != 0; }
    // The values that stand on more than one element.
    const std::set<std::string>& ambiguous() const { return ambiguous_; }
    // A value given by claim() that stands on another element too, if any.
    std::optional<std::string> conflict() const;

  private:
    void note(const xercesc::DOMElement* element, const std::string& id);

    std::map<std::string, const xercesc::DOMElement*> owners_;
    std::set<std::string> ambiguous_;
    std::set<std::string> claimed_;
};

// What a request is told when the Id it would give an element stands on another.
std::string idTakenMessage(const std::string& id);

}  // namespace notar2
