// The certificate picker: every certificate of the personal store "MY", one row each, found
// again by its thumbprint when the user presses OK.
#pragma once

#include <array>
#include <vector>

#include "certs/CertFunctions.h"
#include "dialogs/DialogBackend.h"

namespace notar2 {

class CertificatePicker final : public PickerActions {
  public:
    explicit CertificatePicker(DialogBackend& backend) : backend_(backend) {}

    // Lists the store and shows the picker; 1 when a certificate was chosen.
    int show();
    // The chosen certificate, owned by the caller from now on.
    CertContextPtr takeChosen() { return std::move(chosen_); }

    const std::vector<CertificateRow>& rows() const { return rows_; }

    bool accept(std::size_t row) override;
    void showCertificate(std::size_t row) override;

  private:
    using Thumbprint = std::array<unsigned char, 20>;

    void listStore();
    CertContextPtr findRow(std::size_t row) const;

    DialogBackend& backend_;
    std::vector<CertificateRow> rows_;
    std::vector<Thumbprint> thumbprints_;  // entry i belongs to row i
    CertContextPtr chosen_;
};

}  // namespace notar2
