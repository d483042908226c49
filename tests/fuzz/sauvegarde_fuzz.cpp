// A backup file's two readers: the envelope (its quick reader checked against the general
// one; read, then decrypted with a fixed key, which random bytes never pass but every
// member's decoding is walked), and the content as it comes out of decryption, restored
// into a real store. A restore that succeeds must leave the registers readable by every
// way out.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/entrees.hpp"
#include "exchange/contenu_sauvegarde.hpp"
#include "exchange/sauvegarde.hpp"
#include "tests/fuzz/registres_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
  // The quick reader reads only what the general one reads, and reads it the same.
  if (auto rapide = zumrel::exchange::lire_enveloppe_rapide(texte)) {
    const auto generale = zumrel::exchange::lire_enveloppe_generale(texte);
    if (!generale || generale.valeur().iterations != rapide->iterations || generale.valeur().sel != rapide->sel ||
        generale.valeur().iv != rapide->iv || generale.valeur().donnees != rapide->donnees) {
      __builtin_trap();
    }
  }
  if (auto enveloppe = zumrel::exchange::lire_enveloppe(texte)) {
    static const std::vector<unsigned char> cle(32, 0x5a);
    (void)zumrel::exchange::dechiffrer_avec_cle(enveloppe.valeur(), cle);
  }
  const auto lu = zumrel::core::lire_json_exterieur(texte);
  if (lu.etat != zumrel::core::JsonExterieur::Etat::lu || !lu.valeur.is_object()) return 0;
  auto& base = zumrel::fuzz::registres_fuzz();
  if (zumrel::exchange::remplacer_depuis_sauvegarde(*base.registres, lu.valeur, "fuzz")) base.verifier_sorties();
  return 0;
}
