// Registers the host's native commands in the command table: saving a file,
// opening an external link and printing a document. Called once at start-up
// on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/resultat.hpp"
#include "host/commands.hpp"
#include "host/files.hpp"

namespace zumrel::host {

// What the commands need from the outside world, so that tests can give a
// temporary environment and record what would have been opened.
struct ServicesHote {
  LireVariable lire_variable;
  DossiersSysteme dossiers_systeme;
  // Hands a file path or a URL to the system's default program, without waiting.
  // Callable from any thread.
  OuvrirExterne ouvrir_externe;
  std::function<std::uint64_t()> maintenant_ms;
  // Sends an HTML page to the printer on A4 (landscape when asked). Main thread only.
  std::function<Resultat<void>(const std::string& html, bool paysage)> imprimer_html;
  // The system's folder chooser: the folder chosen, or nothing when cancelled. Main thread only.
  std::function<std::optional<std::string>(const std::string& titre, const std::string& depart)> choisir_dossier;
};

void enregistrer_commandes_hote(RegistreCommandes& registre, const ServicesHote& services);

// Test builds only: a command that works two seconds on a worker thread, used
// to show that slow commands leave the window responsive.
void enregistrer_commande_lente_de_test(RegistreCommandes& registre);

}  // namespace zumrel::host
