// A fresh temporary folder for one test, removed with everything in it afterwards, and the
// reading back of a file the test made there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zumrel::test {

class DossierTemporaire {
 public:
  DossierTemporaire() {
    std::string modele = (std::filesystem::temp_directory_path() / "zumrel-test-XXXXXX").string();
    if (::mkdtemp(modele.data()) == nullptr) throw std::runtime_error("mkdtemp");
    m_chemin = modele;
  }
  ~DossierTemporaire() {
    std::error_code ignore;
    std::filesystem::permissions(m_chemin, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignore);
    std::filesystem::remove_all(m_chemin, ignore);
  }
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;

  const std::filesystem::path& chemin() const { return m_chemin; }

 private:
  std::filesystem::path m_chemin;
};

// A file's whole content, byte for byte; empty when it cannot be read.
inline std::string lire_fichier(const std::filesystem::path& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  return {std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>()};
}

}  // namespace zumrel::test
