// The demo's side of the text boundary: Warden's C interfaces speak code page 1252, Qt speaks
// Unicode. Also the demo's own texts, looked up in the language file that Warden uses, and the
// demo's way of showing liblingo's date pictures.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace demo {

// Code page 1252 bytes as Unicode (the five codes that code page leaves unused become '?').
QString fromCp1252(std::string_view bytes);

// The demo's own text of `key` in `section` from the language file, in the user's language of
// that file; `defaultText` when the file holds none. A "|" in a text stays as it is.
QString text(const char* section, const char* key, const char* defaultText);

// A date (a day number) shown as the regional short-date picture of the language file says
// ("@D6." gives 24.12.2026); an empty text for a date the picture cannot show.
QString shortDate(std::int32_t date);
// A time (hundredths since midnight) as liblingo shows it in the file's regional form.
QString timeOfDay(std::int32_t time);

// Shows `date` through a date picture of the numeric kind ("@D1" to "@D6", "@D9", "@D10",
// with an optional separator mark after the number); other pictures give an empty text.
QString formatDate(std::string_view picture, std::int32_t date);

}  // namespace demo
