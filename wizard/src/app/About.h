// Who the wizard says it is: its title and the maker it names.
#pragma once

#include <QString>

namespace notar2::wizard {

// The main window's caption and the title of the wizard's messages.
inline QString applicationTitle() { return QStringLiteral("Notar v2.0 - (c) VARNOK"); }

// Where the link on the welcome page leads.
inline QString makerWebAddress() { return QStringLiteral("https://notar2.example.org/"); }

}  // namespace notar2::wizard
