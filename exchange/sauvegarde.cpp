/*
 * Encrypts a backup with a key derived from a phrase, writes the result as a JSON envelope, and
 * does the reverse. Saving goes from phrase and salt to a key, then through AES-256-GCM to an
 * envelope, which is written in pieces of about a megabyte. Reading tries a strict one-pass reader
 * first and a general SAX reader when that one gives nothing, then derives the key again from the
 * salt and iterations in the envelope. The key can also be derived once and used for several
 * saves, each with its own IV.
 */
#include "exchange/sauvegarde.hpp"

#include <array>
#include <memory>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zumrel::exchange {

namespace {

using nlohmann::ordered_json;
using Octets = std::vector<unsigned char>;

// The GCM tag, in bytes. It is stored at the end of the data, right after the encrypted text.
constexpr std::size_t longueur_etiquette = 16;
// A file asking for more would keep the restore busy for minutes: no file of ours does.
constexpr unsigned iterations_maximales = 10'000'000;

using Contexte = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The context is freed on every way out. It is null when the allocation fails, so users test it
// before the first call.
Contexte nouveau_contexte() { return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free}; }

// Gives the 32 bytes that AES-256 needs. The same phrase, salt and iterations give the same key,
// which is why the envelope must carry the last two. Nothing is returned when OpenSSL reports a
// failure.
std::optional<Octets> deriver_cle(std::string_view phrase, const Octets& sel, unsigned iterations) {
  Octets cle(32);
  if (PKCS5_PBKDF2_HMAC(phrase.data(), static_cast<int>(phrase.size()), sel.data(), static_cast<int>(sel.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(cle.size()), cle.data()) != 1) {
    return std::nullopt;
  }
  return cle;
}

Octets aleatoires(std::size_t nombre) {
  Octets octets(nombre);
  // Throws rather than return bytes that were not filled; the public functions turn the exception
  // into an error result.
  if (RAND_bytes(octets.data(), static_cast<int>(octets.size())) != 1) {
    throw std::runtime_error("générateur aléatoire indisponible");
  }
  return octets;
}

// Gathers the text and hands it on a megabyte at a time.
class Tampon {
 public:
  // The 64 extra bytes let the piece that crosses the megabyte fit without a new allocation: an
  // array element takes at most 9 characters.
  explicit Tampon(const std::function<bool(std::string_view)>& ecrire) : m_ecrire(ecrire) { m_texte.reserve(taille + 64); }
  // False means that the writer refused a block. Callers chain the calls with &&, so the first
  // refusal ends the writing.
  bool ajouter(std::string_view morceau) {
    m_texte += morceau;
    return m_texte.size() < taille || vider();
  }
  // Must be called once more at the end, since less than a megabyte may still be waiting. With
  // nothing waiting, the writer is not called.
  bool vider() {
    const bool ok = m_texte.empty() || m_ecrire(m_texte);
    m_texte.clear();
    return ok;
  }

 private:
  static constexpr std::size_t taille = 1 << 20;
  // A reference, so the function must outlive this object.
  const std::function<bool(std::string_view)>& m_ecrire;
  std::string m_texte;
};

// Each byte as the indented JSON array holds it: one element per line, four spaces in.
// The lines are made once: a file of years holds hundreds of millions of them.
bool ajouter_octets(Tampon& tampon, const char* membre, const Octets& octets, bool dernier) {
  static const auto lignes = [] {
    std::array<std::string, 256> faites;
    // The separator leads: 7 becomes a comma, a newline, four spaces and 7.
    for (unsigned n = 0; n < 256; ++n) faites[n] = ",\n    " + std::to_string(n);
    return faites;
  }();
  bool ok = tampon.ajouter("  \"") && tampon.ajouter(membre) && tampon.ajouter("\": ");
  if (octets.empty()) {
    ok = ok && tampon.ajouter("[]");
  } else {
    // The first element has nothing before it to separate, so its comma and newline are cut off.
    ok = ok && tampon.ajouter("[\n") && tampon.ajouter(std::string_view(lignes[octets[0]]).substr(2));
    for (std::size_t i = 1; ok && i < octets.size(); ++i) ok = tampon.ajouter(lignes[octets[i]]);
    ok = ok && tampon.ajouter("\n  ]");
  }
  // JSON allows no comma after the last member.
  return ok && tampon.ajouter(dernier ? "\n" : ",\n");
}

// Reads the envelope's members as the parser meets them: a file of years holds hundreds
// of millions of characters, far too many numbers for a tree. Any value that the
// format does not allow marks the file invalid.
class LecteurEnveloppe : public nlohmann::json_sax<ordered_json> {
 public:
  Enveloppe enveloppe;
  bool valide = true;
  bool vu_objet = false;

  bool null() override { return valeur_simple(Genre::nul, 0); }
  bool boolean(bool) override { return valeur_simple(Genre::autre, 0); }
  // The parser sends numbers written with a minus sign here and the other whole numbers to
  // number_unsigned.
  bool number_integer(number_integer_t n) override { return valeur_simple(Genre::entier, n); }
  bool number_unsigned(number_unsigned_t n) override {
    // Huge values become -1, which the range checks refuse, instead of being cast to a type that
    // may not hold them. In members that are not read, the value does not matter.
    return valeur_simple(Genre::entier, n > 1'000'000'000'000ULL ? -1 : static_cast<long long>(n));
  }
  // A number with a fraction or exponent is not a whole number here, so 12.0 is refused as a byte.
  bool number_float(number_float_t, const string_t&) override { return valeur_simple(Genre::autre, 0); }
  bool string(string_t&) override { return valeur_simple(Genre::autre, 0); }
  bool binary(binary_t&) override { return valeur_simple(Genre::autre, 0); }
  bool start_object(std::size_t) override {
    if (profondeur == 0) vu_objet = true;
    return ouvrir_conteneur(false);
  }
  bool key(string_t& cle) override {
    // Only names directly under the root count: a "sel" nested deeper does not replace the current
    // member.
    if (profondeur == 1) membre = cle;
    return true;
  }
  bool end_object() override { return fermer_conteneur(); }
  bool start_array(std::size_t) override {
    if (profondeur == 1 && octets_du_membre()) {
      cible = octets_du_membre();
      // A repeated member starts again, so the last one is kept, as in the fast reader.
      cible->clear();
    }
    return ouvrir_conteneur(true);
  }
  bool end_array() override {
    // The depth still includes the array being closed, so 2 means the member's own array.
    if (profondeur == 2) cible = nullptr;
    return fermer_conteneur();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    valide = false;
    // Returning false stops the parser at once.
    return false;
  }

 private:
  enum class Genre { nul, entier, autre };
  // Open containers: 0 before the root, 1 among the root's members, 2 inside a member's array or
  // object.
  int profondeur = 0;
  std::string membre;
  // Where the numbers of the open array go, null outside a byte member. It points into the
  // envelope of this same object.
  Octets* cible = nullptr;

  Octets* octets_du_membre() {
    if (membre == "sel") return &enveloppe.sel;
    if (membre == "iv") return &enveloppe.iv;
    if (membre == "donnees") return &enveloppe.donnees;
    return nullptr;
  }

  bool invalide() {
    valide = false;
    return false;
  }

  bool ouvrir_conteneur(bool tableau) {
    // A byte member holds numbers only, and the root is an object.
    if (profondeur == 0 && tableau) return invalide();
    if (profondeur == 1 && octets_du_membre() && !tableau) return invalide();
    if (profondeur == 1 && membre == "iterations") return invalide();
    // Bytes must stand directly in their array, so an array or object among them is refused.
    if (profondeur == 2 && cible != nullptr) return invalide();
    ++profondeur;
    return true;
  }

  bool fermer_conteneur() {
    --profondeur;
    return true;
  }

  // The order of the tests matters: a lone value as root, then a plain value where bytes are due,
  // then the iterations, then one byte of an array. What passes them all, such as the version, is
  // ignored.
  bool valeur_simple(Genre genre, long long n) {
    if (profondeur == 0) return invalide();
    if (profondeur == 1 && octets_du_membre()) return invalide();
    if (profondeur == 1 && membre == "iterations") {
      // 600 000 when the member is null or zero, as files of the first builds may have it.
      if (genre == Genre::nul || (genre == Genre::entier && n == 0)) {
        enveloppe.iterations = iterations_sauvegarde;
        return true;
      }
      // Also catches the -1 that stands for a huge number.
      if (genre != Genre::entier || n < 0 || n > iterations_maximales) return invalide();
      enveloppe.iterations = static_cast<unsigned>(n);
      return true;
    }
    if (profondeur == 2 && cible != nullptr) {
      if (genre != Genre::entier || n < 0 || n > 255) return invalide();
      cible->push_back(static_cast<unsigned char>(n));
    }
    return true;
  }
};

// The envelope as this program and the page write it, read in one pass: byte members hold
// plain numbers from 0 to 255, the other members plain strings, whole numbers or literals.
// Anything else (escapes, nesting, other numbers, bytes beyond ASCII) gives nothing and is
// left to the general reader, which decides: what this one reads, that one reads the same.
class LectureRapide {
 public:
  explicit LectureRapide(std::string_view texte) : m_p(texte.data()), m_fin(texte.data() + texte.size()) {}

  // Gives an envelope only if the whole text fits the strict form. A comma before the closing
  // brace fails because a name must follow it, and so does text after the brace.
  std::optional<Enveloppe> lire() {
    espaces();
    if (!car('{')) return std::nullopt;
    espaces();
    if (!car('}')) {
      for (;;) {
        std::string_view cle;
        if (!chaine(cle)) return std::nullopt;
        espaces();
        if (!car(':')) return std::nullopt;
        espaces();
        if (!valeur(cle)) return std::nullopt;
        espaces();
        if (car('}')) break;
        if (!car(',')) return std::nullopt;
        espaces();
      }
    }
    espaces();
    if (m_p != m_fin) return std::nullopt;
    // The envelope is moved out, so a reader serves for one reading.
    return std::move(m_enveloppe);
  }

 private:
  // Both pointers refer to the caller's text, which must stay alive during the reading.
  const char* m_p;
  const char* m_fin;
  Enveloppe m_enveloppe;

  void espaces() {
    while (m_p != m_fin && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
  }
  // Moves on only when the character matches, so a caller can try another one at the same place.
  bool car(char attendu) {
    if (m_p == m_fin || *m_p != attendu) return false;
    ++m_p;
    return true;
  }
  bool chaine(std::string_view& texte) {
    if (!car('"')) return false;
    const char* debut = m_p;
    while (m_p != m_fin && *m_p != '"') {
      // Bytes beyond ASCII are refused whether char is signed or not: they are negative in one
      // case and above 0x7e in the other.
      if (*m_p < 0x20 || *m_p > 0x7e || *m_p == '\\') return false;
      ++m_p;
    }
    texte = std::string_view(debut, static_cast<std::size_t>(m_p - debut));
    return car('"');
  }
  // A whole number of at most `chiffres` digits, without sign or leading zero.
  bool entier(unsigned long long& n, int chiffres) {
    if (m_p == m_fin || *m_p < '0' || *m_p > '9') return false;
    n = 0;
    const char* debut = m_p;
    while (m_p != m_fin && *m_p >= '0' && *m_p <= '9') {
      // The limit on digits also keeps n from overflowing: the longest number asked for has 15.
      if (m_p - debut == chiffres) return false;
      n = n * 10 + static_cast<unsigned>(*m_p - '0');
      ++m_p;
    }
    // A single 0 passes, 007 does not. For 1.5 the reading stops at the point, and the caller then
    // finds neither a comma nor a closing mark.
    return !(*debut == '0' && m_p - debut > 1);
  }
  bool litteral(std::string_view mot) {
    // The length is compared first, so that the view never reaches past the end of the text.
    if (static_cast<std::size_t>(m_fin - m_p) < mot.size() || std::string_view(m_p, mot.size()) != mot) return false;
    m_p += mot.size();
    return true;
  }
  bool octets(Octets& cible) {
    cible.clear();
    if (!car('[')) return false;
    espaces();
    if (car(']')) return true;
    for (;;) {
      unsigned long long n = 0;
      // Three digits allow up to 999, hence the second test: 255 passes, 256 does not.
      if (!entier(n, 3) || n > 255) return false;
      cible.push_back(static_cast<unsigned char>(n));
      espaces();
      if (car(']')) return true;
      if (!car(',')) return false;
      espaces();
    }
  }
  bool valeur(std::string_view cle) {
    if (cle == "sel") return octets(m_enveloppe.sel);
    if (cle == "iv") return octets(m_enveloppe.iv);
    if (cle == "donnees") return octets(m_enveloppe.donnees);
    unsigned long long n = 0;
    if (cle == "iterations") {
      // 600 000 when the member is null or zero, as files of the first builds may have it.
      if (litteral("null")) {
        m_enveloppe.iterations = iterations_sauvegarde;
        return true;
      }
      // Eight digits are what the maximum of 10 000 000 takes. A refusal here only hands the text
      // to the general reader.
      if (!entier(n, 8) || n > iterations_maximales) return false;
      m_enveloppe.iterations = n == 0 ? iterations_sauvegarde : static_cast<unsigned>(n);
      return true;
    }
    std::string_view texte;
    if (m_p != m_fin && *m_p == '"') return chaine(texte);
    // A failed try at a number on a letter consumes nothing, so the literals are tried from the
    // same place.
    return entier(n, 15) || litteral("null") || litteral("true") || litteral("false");
  }
};

std::optional<std::string> ouvrir(const Octets& cle, const Octets& iv, const Octets& donnees) {
  // Data shorter than the tag cannot be split: 20 bytes give 4 of encrypted text and 16 of tag.
  if (donnees.size() < longueur_etiquette) return std::nullopt;
  const std::size_t longueur = donnees.size() - longueur_etiquette;
  auto contexte = nouveau_contexte();
  std::string clair(longueur, '\0');
  int ecrits = 0;
  int fin = 0;
  // A copy, because OpenSSL takes the tag through a pointer that is not const.
  Octets etiquette(donnees.end() - longueur_etiquette, donnees.end());
  // The IV length is set before the IV itself, and the tag before the final call, which is the one
  // that checks it. Until that call succeeds, the decrypted text is unverified.
  const bool ok =
      contexte && EVP_DecryptInit_ex(contexte.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexte.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) == 1 &&
      EVP_DecryptInit_ex(contexte.get(), nullptr, nullptr, cle.data(), iv.data()) == 1 &&
      EVP_DecryptUpdate(contexte.get(), reinterpret_cast<unsigned char*>(clair.data()), &ecrits, donnees.data(),
                        static_cast<int>(longueur)) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexte.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(longueur_etiquette),
                          etiquette.data()) == 1 &&
      EVP_DecryptFinal_ex(contexte.get(), reinterpret_cast<unsigned char*>(clair.data()) + ecrits, &fin) == 1;
  if (!ok) {
    // Text that failed the check is wiped and not returned.
    OPENSSL_cleanse(clair.data(), clair.size());
    return std::nullopt;
  }
  clair.resize(static_cast<std::size_t>(ecrits + fin));
  return clair;
}

}  // namespace

// Counts UTF-16 units, not bytes: an é (two bytes) counts 1, an emoji of four bytes counts 2.
std::size_t longueur_phrase(std::string_view phrase_utf8) {
  std::size_t unites = 0;
  for (const char c : phrase_utf8) {
    const auto octet = static_cast<unsigned char>(c);
    if ((octet & 0xC0) == 0x80) continue;  // continuation byte
    unites += octet >= 0xF0 ? 2 : 1;       // beyond U+FFFF: a surrogate pair
  }
  return unites;
}

Resultat<Enveloppe> chiffrer_sauvegarde(std::string_view contenu, std::string_view phrase) {
  try {
    // A new salt and a new IV for each call, so the same content and phrase do not give the same
    // file twice.
    return chiffrer_sauvegarde_avec(contenu, phrase, aleatoires(longueur_sel_sauvegarde),
                                    aleatoires(longueur_iv_sauvegarde));
  } catch (const std::exception&) {
    return erreur("Échec de la sauvegarde : générateur aléatoire indisponible.");
  }
}

// The caller supplies the salt and IV. With GCM, the same key and IV must not encrypt two
// different contents.
Resultat<Enveloppe> chiffrer_sauvegarde_avec(std::string_view contenu, std::string_view phrase, const Octets& sel,
                                             const Octets& iv, unsigned iterations) {
  // Checked before the derivation, which is slow by design.
  if (longueur_phrase(phrase) < longueur_phrase_minimale) return erreur(std::string(message_phrase_trop_courte));
  const auto cle = deriver_cle(phrase, sel, iterations);
  if (!cle) return erreur("Échec de la sauvegarde : dérivation de la clé impossible.");
  return chiffrer_avec_cle(contenu, *cle, sel, iv, iterations);
}

// For callers that keep the key: the same salt and iterations must then go to chiffrer_avec_cle,
// or the phrase will not open the file.
Resultat<Octets> deriver_cle_sauvegarde(std::string_view phrase, const Octets& sel, unsigned iterations) {
  if (longueur_phrase(phrase) < longueur_phrase_minimale) return erreur(std::string(message_phrase_trop_courte));
  auto cle = deriver_cle(phrase, sel, iterations);
  if (!cle) return erreur("Échec de la sauvegarde : dérivation de la clé impossible.");
  return std::move(*cle);
}

Resultat<Octets> sel_aleatoire() {
  try {
    return aleatoires(longueur_sel_sauvegarde);
  } catch (const std::exception&) {
    return erreur("Échec de la sauvegarde : générateur aléatoire indisponible.");
  }
}

Resultat<Enveloppe> chiffrer_avec_cle(std::string_view contenu, const Octets& cle, const Octets& sel, unsigned iterations) {
  try {
    // The key may serve again because each call draws a new IV.
    return chiffrer_avec_cle(contenu, cle, sel, aleatoires(longueur_iv_sauvegarde), iterations);
  } catch (const std::exception&) {
    return erreur("Échec de la sauvegarde : générateur aléatoire indisponible.");
  }
}

// The salt and iterations play no part in the encryption; they are copied into the envelope for
// the reader.
Resultat<Enveloppe> chiffrer_avec_cle(std::string_view contenu, const Octets& cle, const Octets& sel, const Octets& iv,
                                      unsigned iterations) {
  if (cle.size() != 32) return erreur("Échec de la sauvegarde : clé de chiffrement invalide.");
  auto contexte = nouveau_contexte();
  // GCM adds no padding, so the encrypted text is as long as the content, and the tag takes the
  // rest.
  Octets donnees(contenu.size() + longueur_etiquette);
  int ecrits = 0;
  int fin = 0;
  // The tag exists only after the final call, so it is fetched last and placed behind the
  // encrypted text.
  const bool ok =
      contexte && EVP_EncryptInit_ex(contexte.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexte.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) == 1 &&
      EVP_EncryptInit_ex(contexte.get(), nullptr, nullptr, cle.data(), iv.data()) == 1 &&
      EVP_EncryptUpdate(contexte.get(), donnees.data(), &ecrits, reinterpret_cast<const unsigned char*>(contenu.data()),
                        static_cast<int>(contenu.size())) == 1 &&
      EVP_EncryptFinal_ex(contexte.get(), donnees.data() + ecrits, &fin) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexte.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(longueur_etiquette),
                          donnees.data() + ecrits + fin) == 1;
  if (!ok) return erreur("Échec de la sauvegarde : chiffrement impossible.");
  donnees.resize(static_cast<std::size_t>(ecrits + fin) + longueur_etiquette);
  return Enveloppe{iterations, sel, iv, std::move(donnees)};
}

bool ecrire_enveloppe(const Enveloppe& enveloppe, const std::function<bool(std::string_view)>& ecrire) {
  Tampon tampon(ecrire);
  // The last flush sends what remains; a false from it or from any earlier step means that the
  // file is incomplete.
  return tampon.ajouter("{\n  \"version\": 1,\n  \"algorithme\": \"AES-256-GCM\",\n  \"kdf\": \"PBKDF2-SHA-256\",\n") &&
         tampon.ajouter("  \"iterations\": " + std::to_string(enveloppe.iterations) + ",\n") &&
         ajouter_octets(tampon, "sel", enveloppe.sel, false) && ajouter_octets(tampon, "iv", enveloppe.iv, false) &&
         ajouter_octets(tampon, "donnees", enveloppe.donnees, true) && tampon.ajouter("}") && tampon.vider();
}

std::string texte_enveloppe(const Enveloppe& enveloppe) {
  std::string texte;
  // Nine characters is the widest element, as for 255: comma, newline, four spaces, three digits.
  // The 160 cover the names and punctuation, so the text should not have to grow.
  texte.reserve(160 + (enveloppe.sel.size() + enveloppe.iv.size() + enveloppe.donnees.size()) * 9);
  ecrire_enveloppe(enveloppe, [&](std::string_view morceau) {
    texte += morceau;
    return true;
  });
  return texte;
}

std::optional<Enveloppe> lire_enveloppe_rapide(std::string_view texte) { return LectureRapide(texte).lire(); }

Resultat<Enveloppe> lire_enveloppe(std::string_view texte) {
  // Nothing from the fast reader does not mean an invalid file, only one that it leaves to the
  // other.
  if (auto lue = lire_enveloppe_rapide(texte)) return std::move(*lue);
  return lire_enveloppe_generale(texte);
}

Resultat<Enveloppe> lire_enveloppe_generale(std::string_view texte) {
  LecteurEnveloppe lecteur;
  const bool lu = ordered_json::sax_parse(texte.begin(), texte.end(), &lecteur);
  // A syntax error, a value out of place and a root that is no object all give the same message.
  if (!lu || !lecteur.valide || !lecteur.vu_objet) return erreur(std::string(message_sauvegarde_invalide));
  return std::move(lecteur.enveloppe);
}

Resultat<std::string> dechiffrer_sauvegarde(const Enveloppe& enveloppe, std::string_view phrase) {
  const auto invalide = [] { return erreur(std::string(message_sauvegarde_invalide)); };
  // Refused before the derivation is paid for.
  if (enveloppe.sel.empty() || enveloppe.iv.empty()) return invalide();
  const auto cle = deriver_cle(phrase, enveloppe.sel, enveloppe.iterations);
  if (!cle) return invalide();
  return dechiffrer_avec_cle(enveloppe, *cle);
}

Resultat<std::string> dechiffrer_avec_cle(const Enveloppe& enveloppe, const Octets& cle) {
  if (cle.size() != 32 || enveloppe.iv.empty()) return erreur(std::string(message_sauvegarde_invalide));
  auto clair = ouvrir(cle, enveloppe.iv, enveloppe.donnees);
  // A wrong key and altered data both fail the tag check and cannot be told apart, so one message
  // serves for both.
  if (!clair) return erreur(std::string(message_sauvegarde_invalide));
  return std::move(*clair);
}

}  // namespace zumrel::exchange
