// The only operating-system-specific code of the host: the window with its web
// view and event loop, the system's folders, and opening files and links with
// the system's default programs. One implementation per platform
// (linux_gtk.cpp now).
#pragma once

#include <optional>
#include <functional>
#include <memory>
#include <string_view>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/resultat.hpp"
#include <filesystem>

#include "host/app_context.hpp"
#include "host/commands.hpp"
#include "host/files.hpp"

namespace zumrel::host::platform {

// The system's Documents and application-data folders and its temporary folder.
DossiersSysteme dossiers_systeme();

// Hands a file path or a URL to the system's default program and returns
// without waiting for it; never goes through a shell. From another thread than
// the main one, the opening is handed to the main loop and reported as started.
Resultat<void> ouvrir_externe(const std::string& cible);

// Hands a verified installer to the system without waiting: on Linux a Debian package, to
// apt-get through pkexec, else to the desktop's software installer. Callable from any thread.
Resultat<void> lancer_installeur(const std::filesystem::path& installeur);

struct OptionsFenetre {
  // Lets WebKitWebDriver drive the window (test builds only).
  bool automatisation = false;
  // Test builds only: printing writes this PDF file without a dialog.
  std::string fichier_impression;
  // A piece of a file the page sends as the body of a POST to <scheme>://app/televersement/<jeton>:
  // a chosen backup of hundreds of megabytes crosses this way without becoming script strings.
  // Failure: the French message the page shows.
  std::function<Resultat<void>(const std::string& jeton, std::string_view octets)> recevoir_televersement;
  // Answers the host left for the page (a whole table), fetched by token with a GET from the scheme.
  std::function<Resultat<std::shared_ptr<const std::string>>(const std::string& jeton)> remettre;
};

// Creates the window on the embedded start page, serves the embedded files,
// connects the command bridge and runs the event loop on the calling (main)
// thread until the window closes. Throws std::runtime_error with the system's
// description when the window cannot be created.
void executer_fenetre(const ContexteApplication& contexte, const RegistreCommandes& registre,
                      const OptionsFenetre& options);

// Prints an HTML page (the print variant of a document) on A4 in the given
// orientation: the system's print dialog, or the test file. Main thread only;
// returns once the page is loading, without waiting for the dialog.
Resultat<void> imprimer_html(const std::string& html, bool paysage);

// The system's folder chooser over the window, opened on `depart` when it exists: the
// folder chosen, or nothing when the owner cancels. Main thread only; waits for the answer.
std::optional<std::string> choisir_dossier(const std::string& titre, const std::string& depart);
// The system's chooser of a backup file (*.json) over the window, opened as the folder
// chooser is: the file chosen, or nothing when the owner cancels. Main thread only.
std::optional<std::string> choisir_fichier_sauvegarde(const std::string& titre, const std::string& depart);

// Dispatches a CustomEvent named `nom` with `detail` on the page's window.
// Callable from any thread; does nothing before the window exists.
void emettre_evenement_page(const std::string& nom, const nlohmann::ordered_json& detail);

}  // namespace zumrel::host::platform
