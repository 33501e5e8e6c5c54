// The status page's measures, shared by the code that builds it and the code that makes its
// panel taller for the signatures of a validation.  All sizes are pixels.
#pragma once

namespace notar2::wizard {

// The page between the caption band and the button row.
inline constexpr int kStatusPageHeight = 290;
// The status panel and its rows, as tall as they are without signatures.
inline constexpr int kStatusPanelHeight = 148;
inline constexpr int kStatusRowsHeight = 118;
// The sample panels lie below the status panel at these distances from its top.
inline constexpr int kDllSamplesBelow = 154;
inline constexpr int kComSamplesBelow = 216;
inline constexpr int kStatusPanelTop = 4;

}  // namespace notar2::wizard
