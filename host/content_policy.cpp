#include "host/content_policy.hpp"

namespace zumrel::host {

namespace {

std::string forme_www(std::string_view site) {
  constexpr std::string_view https = "https://";
  if (!site.starts_with(https)) return std::string(site);
  return std::string(https) + "www." + std::string(site.substr(https.size()));
}

}  // namespace

std::string politique_de_contenu(std::string_view site_editeur, std::string_view schema_interface) {
  const std::string schema = std::string(schema_interface) + ":";
  return "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; "
         "img-src 'self' data: blob:; "
         "font-src 'self' data:; "
         "connect-src 'self' " +
         std::string(site_editeur) + " " + forme_www(site_editeur) + " " + schema +
         " http://127.0.0.1:* http://localhost:*";
}

}  // namespace zumrel::host
