// The setup program's logo: a 32 x 32 picture in 16 colours (a shield with a keyhole), drawn
// here as rows of letters and encoded as a Windows bitmap file, so that it travels inside the
// program and needs no file beside it.
#pragma once

#include <string>
#include <string_view>

namespace warden::setup {

// The name under which the window layer finds the logo as a built-in picture.
inline constexpr std::string_view kLogoImageName = "~LOGO.BMP";

inline constexpr int kLogoSize = 32;

// The logo as the bytes of a 4-bit (16-colour) BMP file.
std::string logoBitmap();

}  // namespace warden::setup
