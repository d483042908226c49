// The Content-Security-Policy header sent with every page of the embedded interface.
#pragma once

#include <string>
#include <string_view>

namespace zumrel::host {

// Own files, inline and evaluated script, data and blob images and fonts, the
// maker's site under both host forms (update manifest), our own scheme, and
// local HTTP on any port. `site_editeur` is "https://host" without "www.".
std::string politique_de_contenu(std::string_view site_editeur, std::string_view schema_interface);

}  // namespace zumrel::host
