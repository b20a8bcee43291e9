// The product's logo: a 32 x 32 picture in 16 colours (a shield with a keyhole), drawn here as
// rows of letters and encoded as a Windows bitmap file, so that it travels inside the programs
// and needs no file beside them. The setup program shows it, and so does every window of the
// security library while no logo file is set.
#pragma once

#include <string>

namespace warden::store {

inline constexpr int kLogoSize = 32;

// The logo as the bytes of a 4-bit (16-colour) BMP file.
std::string logoBitmap();

}  // namespace warden::store
