// Linux platform layer: GTK 3 window, WebKitGTK 4.1 web view, GIO to open files
// and links. Everything here runs on the GTK main thread, except the slow
// commands, which run on a worker pool and hand their reply back to the main
// loop, and emettre_evenement_page, which posts to the main loop.
#include "host/platform/platform.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/identity.hpp"

namespace zumrel::host::platform {

namespace {

// The bridge's script message handler; the page reaches it only through the
// entry point injected into our own pages.
constexpr const char* nom_canal = "zumrel";

// Defines window.__ZUMREL_HOST__.invoke(name, args) -> Promise<string | null>.
// A failure rejects with the host's French message (an Error whose message is that text).
// Arguments must be what JSON carries (objects, arrays, texts, finite numbers,
// booleans, null; undefined members are dropped as JSON does), without cycles,
// within the host's depth limit: anything else is refused here in French, since
// the web view's own message passing would leave such a call unanswered (a
// function, a symbol, a DOM node, very deep nesting) or even lose the page.
// The call then travels as JSON text: a message object crossing to the host
// does not keep the order of its members, which records and files keep.
std::string script_point_entree() {
  return R"JS(
(() => {
  const canal = window.webkit.messageHandlers.zumrel;
  const profondeurMaximale = )JS" +
         std::to_string(profondeur_maximale_arguments) + R"JS(;
  const prototypeObjet = Object.getPrototypeOf({});
  // What keeps a value from travelling as JSON, in words; null when nothing does.
  const obstacle = (valeur, profondeur, ancetres) => {
    switch (typeof valeur) {
      case 'string': case 'boolean': case 'undefined': return null;
      case 'number': return Number.isFinite(valeur) ? null : 'un nombre non fini';
      case 'bigint': return 'un grand entier BigInt';
      case 'symbol': return 'un symbole';
      case 'function': return 'une fonction';
    }
    if (valeur === null) return null;
    if (ancetres.includes(valeur)) return 'une référence circulaire';
    if (profondeur > profondeurMaximale) return 'plus de ' + profondeurMaximale + " niveaux d'imbrication";
    if (typeof Node === 'function' && valeur instanceof Node) return 'un élément de la page';
    if (!Array.isArray(valeur)) {
      const prototype = Object.getPrototypeOf(valeur);
      if (prototype !== prototypeObjet && prototype !== null) {
        return 'un objet ' + Object.prototype.toString.call(valeur).slice(8, -1);
      }
    }
    ancetres.push(valeur);
    for (const cle of Object.keys(valeur)) {
      const trouve = obstacle(valeur[cle], profondeur + 1, ancetres);
      if (trouve) return trouve;
    }
    ancetres.pop();
    return null;
  };
  // The arguments object is level 1; the refusal names the argument at fault.
  const refusArguments = (args) => {
    if (args === null || typeof args !== 'object' || Object.getPrototypeOf(args) !== prototypeObjet) {
      const trouve = obstacle(args, 1, []);
      return trouve && 'les arguments ne peuvent pas être transmis (' + trouve + ')';
    }
    for (const nom of Object.keys(args)) {
      const trouve = obstacle(args[nom], 2, [args]);
      if (trouve) return "l'argument « " + nom + ' » ne peut pas être transmis (' + trouve + ')';
    }
    return null;
  };
  const invoke = (commande, args) => {
    const nom = String(commande);
    const argumentsAppel = args === undefined ? {} : args;
    try {
      const refus = refusArguments(argumentsAppel);
      if (refus) return Promise.reject(new Error('Commande ' + nom + ' : ' + refus + '.'));
      return canal.postMessage(JSON.stringify({ commande: nom, arguments: argumentsAppel }));
    } catch (e) {
      const detail = e instanceof Error ? e.message : String(e);
      return Promise.reject(new Error('Commande ' + nom + ' : les arguments ne peuvent pas être transmis (' + detail + ').'));
    }
  };
  Object.defineProperty(window, '__ZUMREL_HOST__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
  });
})();
)JS";
}

struct EtatFenetre {
  const ContexteApplication* contexte = nullptr;
  const RegistreCommandes* registre = nullptr;
  GtkWidget* fenetre = nullptr;
  WebKitWebView* vue = nullptr;
  WebKitWebContext* contexte_web = nullptr;
  GThreadPool* travailleurs = nullptr;
  GThreadPool* fil_base = nullptr;  // one thread: database commands run one after the other
  bool iconifiee = false;
  bool affichee = false;
  bool visible_annoncee = true;
  gint64 derniere_interruption = 0;  // monotonic µs of the last loss of the web process
};

EtatFenetre* g_fenetre = nullptr;  // main thread only
std::atomic<WebKitWebView*> g_vue_page{nullptr};

std::string uri_interface(std::string_view chemin) {
  return std::string(identite::schema_interface) + "://app/" + std::string(chemin);
}

bool est_uri_interface(const char* uri) {
  const std::string prefixe = std::string(identite::schema_interface) + ":";
  return uri != nullptr && std::string_view(uri).starts_with(prefixe);
}

// ---- Embedded files -------------------------------------------------------

// Answers with the bytes of `corps` (taken over) and these headers, the media type first.
void repondre_corps(WebKitURISchemeRequest* requete, GBytes* corps,
                    std::initializer_list<std::pair<const char*, std::string_view>> entetes) {
  GInputStream* flux = g_memory_input_stream_new_from_bytes(corps);
  WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(corps)));
  g_bytes_unref(corps);
  // Once headers are set WebKit takes the media type from them: it is repeated there.
  SoupMessageHeaders* liste = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [nom, valeur] : entetes) soup_message_headers_append(liste, nom, std::string(valeur).c_str());
  webkit_uri_scheme_response_set_http_headers(reponse, liste);
  webkit_uri_scheme_request_finish_with_response(requete, reponse);
  g_object_unref(reponse);
  g_object_unref(flux);
}

void repondre_fichier(WebKitURISchemeRequest* requete, const FichierEmbarque& fichier,
                      const std::string& politique) {
  repondre_corps(requete, g_bytes_new_static(fichier.donnees, fichier.taille),
                 {{"Content-Type", fichier.type_media},
                  {"Content-Security-Policy", politique},
                  {"X-Content-Type-Options", "nosniff"},
                  {"Cache-Control", "no-cache"}});
}

// ---- Files handed over by the page ------------------------------------------

std::function<Resultat<void>(const std::string&, std::string_view)> g_recevoir_televersement;  // main thread only
constexpr std::string_view prefixe_televersement = "/televersement/";

void repondre_texte(WebKitURISchemeRequest* requete, int statut, const std::string& texte) {
  GBytes* octets = g_bytes_new(texte.data(), texte.size());
  GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
  g_bytes_unref(octets);
  WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(flux, static_cast<gint64>(texte.size()));
  webkit_uri_scheme_response_set_status(reponse, static_cast<guint>(statut), nullptr);
  webkit_uri_scheme_response_set_content_type(reponse, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(requete, reponse);
  g_object_unref(reponse);
  g_object_unref(flux);
}

// The body read a block at a time without blocking the main loop, then handed over.
struct LectureCorps {
  WebKitURISchemeRequest* requete;
  GInputStream* flux;
  std::string jeton;
  std::string octets;
};

void lire_corps_suite(GObject* source, GAsyncResult* resultat, gpointer donnees) {
  auto* lecture = static_cast<LectureCorps*>(donnees);
  GError* erreur_gio = nullptr;
  GBytes* bloc = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), resultat, &erreur_gio);
  const auto finir = [&](int statut, const std::string& texte) {
    repondre_texte(lecture->requete, statut, texte);
    g_object_unref(lecture->requete);
    g_object_unref(lecture->flux);
    delete lecture;
  };
  if (bloc == nullptr) {
    const std::string message = erreur_gio ? erreur_gio->message : "lecture impossible";
    if (erreur_gio) g_error_free(erreur_gio);
    finir(500, "Lecture du fichier impossible : " + message);
    return;
  }
  gsize taille = 0;
  const auto* debut = static_cast<const char*>(g_bytes_get_data(bloc, &taille));
  if (taille > 0) {
    lecture->octets.append(debut, taille);
    g_bytes_unref(bloc);
    g_input_stream_read_bytes_async(lecture->flux, 1 << 20, G_PRIORITY_DEFAULT, nullptr, lire_corps_suite, lecture);
    return;
  }
  g_bytes_unref(bloc);
  const auto recu = g_recevoir_televersement ? g_recevoir_televersement(lecture->jeton, lecture->octets)
                                             : Resultat<void>(erreur("Réception de fichiers indisponible."));
  finir(recu ? 200 : 400, recu ? std::string("ok") : recu.message());
}

void recevoir_televersement(WebKitURISchemeRequest* requete, std::string jeton) {
  GInputStream* flux = webkit_uri_scheme_request_get_http_body(requete);
  if (flux == nullptr) {
    repondre_texte(requete, 400, "Fichier vide.");
    return;
  }
  auto* lecture = new LectureCorps{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(requete)), flux, std::move(jeton), {}};
  g_input_stream_read_bytes_async(flux, 1 << 20, G_PRIORITY_DEFAULT, nullptr, lire_corps_suite, lecture);
}

// ---- Answers the host left for the page ------------------------------------

std::function<Resultat<std::shared_ptr<const std::string>>(const std::string&)> g_remettre;  // main thread only
constexpr std::string_view prefixe_remise = "/remise/";

// The bytes go to WebKit as they are, shared rather than copied.
void remettre(WebKitURISchemeRequest* requete, const std::string& jeton) {
  auto remise = g_remettre ? g_remettre(jeton) : Resultat<std::shared_ptr<const std::string>>(erreur("Données indisponibles."));
  if (!remise) {
    repondre_texte(requete, 404, remise.message());
    return;
  }
  auto* octets_partages = new std::shared_ptr<const std::string>(std::move(remise).valeur());
  const std::string& octets = **octets_partages;
  GBytes* corps = g_bytes_new_with_free_func(octets.data(), octets.size(), [](gpointer p) {
    delete static_cast<std::shared_ptr<const std::string>*>(p);
  }, octets_partages);
  repondre_corps(requete, corps, {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}});
}

void servir_interface(WebKitURISchemeRequest* requete, gpointer donnees) {
  const auto* contexte = static_cast<const ContexteApplication*>(donnees);
  const char* chemin = webkit_uri_scheme_request_get_path(requete);
  const char* methode = webkit_uri_scheme_request_get_http_method(requete);
  if (methode != nullptr && std::string_view(methode) == "POST" && chemin != nullptr &&
      std::string_view(chemin).starts_with(prefixe_televersement)) {
    recevoir_televersement(requete, std::string(std::string_view(chemin).substr(prefixe_televersement.size())));
    return;
  }
  if (chemin != nullptr && std::string_view(chemin).starts_with(prefixe_remise)) {
    remettre(requete, std::string(std::string_view(chemin).substr(prefixe_remise.size())));
    return;
  }
  const FichierEmbarque* fichier = contexte->fichier(chemin ? chemin : "");
  if (fichier == nullptr) {
    GError* erreur_gio =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Fichier introuvable : %s", chemin ? chemin : "");
    webkit_uri_scheme_request_finish_error(requete, erreur_gio);
    g_error_free(erreur_gio);
    return;
  }
  repondre_fichier(requete, *fichier, contexte->politique_contenu);
}

// ---- Command bridge -------------------------------------------------------

void repondre(WebKitScriptMessageReply* reponse, JSCContext* js, const ResultatCommande& resultat) {
  if (!resultat.ok()) {
    webkit_script_message_reply_return_error_message(reponse, resultat.message().c_str());
    return;
  }
  JSCValue* valeur = resultat.valeur() ? jsc_value_new_string(js, resultat.valeur()->c_str()) : jsc_value_new_null(js);
  webkit_script_message_reply_return_value(reponse, valeur);
  g_object_unref(valeur);
}

// A slow command in flight: what the worker needs, and what it hands back.
struct TravailCommande {
  const Commande* commande;
  nlohmann::ordered_json arguments;
  WebKitScriptMessageReply* reponse;
  JSCContext* js;
  std::optional<ResultatCommande> resultat;
};

gboolean rendre_travail(gpointer donnees) {
  std::unique_ptr<TravailCommande> travail(static_cast<TravailCommande*>(donnees));
  repondre(travail->reponse, travail->js, *travail->resultat);
  webkit_script_message_reply_unref(travail->reponse);
  g_object_unref(travail->js);
  return G_SOURCE_REMOVE;
}

void executer_travail(gpointer donnees, gpointer) {
  auto* travail = static_cast<TravailCommande*>(donnees);
  travail->resultat = executer_commande(*travail->commande, travail->arguments);
  // At the main loop's ordinary priority: an idle source would wait behind every redraw and input event.
  g_idle_add_full(G_PRIORITY_DEFAULT, rendre_travail, travail, nullptr);
}

// The call's JSON text, or the French refusal. Over-deep values never get
// this far from our own page, whose entry point refuses them; a page that
// posts to the channel itself still gets an answer.
// The call as our entry point sends it (JSON text), or as a page posting an
// object straight to the channel would: both are read by the same rules.
Resultat<nlohmann::ordered_json> lire_message(JSCValue* message) {
  gchar* texte = jsc_value_is_string(message) ? jsc_value_to_string(message) : jsc_value_to_json(message, 0);
  if (texte == nullptr) return erreur("Appel natif mal formé.");
  auto appel = lire_appel(texte);
  g_free(texte);
  return appel;
}

gboolean recevoir_appel(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reponse,
                        gpointer donnees) {
  const auto* etat = static_cast<EtatFenetre*>(donnees);
  JSCContext* js = jsc_value_get_context(message);
  const auto appel = lire_message(message);
  if (!appel) {
    repondre(reponse, js, erreur(appel.message()));
    return TRUE;
  }
  const nlohmann::ordered_json arguments = appel.valeur().value("arguments", nlohmann::ordered_json::object());
  const auto prete = etat->registre->preparer(appel.valeur().at("commande").get<std::string>(), arguments);
  if (!prete) {
    repondre(reponse, js, erreur(prete.message()));
    return TRUE;
  }
  const Commande& commande = *prete.valeur();
  if (commande.execution == Execution::immediate) {
    repondre(reponse, js, executer_commande(commande, arguments));
    return TRUE;
  }
  auto* travail = new TravailCommande{&commande, arguments, webkit_script_message_reply_ref(reponse),
                                      JSC_CONTEXT(g_object_ref(js)), std::nullopt};
  GThreadPool* file = commande.execution == Execution::base_de_donnees ? etat->fil_base : etat->travailleurs;
  g_thread_pool_push(file, travail, nullptr);
  return TRUE;
}

// ---- Host-to-page events --------------------------------------------------

struct EvenementPage {
  std::string script;
};

gboolean envoyer_evenement(gpointer donnees) {
  std::unique_ptr<EvenementPage> evenement(static_cast<EvenementPage*>(donnees));
  if (WebKitWebView* vue = g_vue_page.load()) {
    webkit_web_view_evaluate_javascript(vue, evenement->script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }
  return G_SOURCE_REMOVE;
}

void annoncer_visibilite(EtatFenetre& etat) {
  const bool visible = etat.affichee && !etat.iconifiee;
  if (visible == etat.visible_annoncee) return;
  etat.visible_annoncee = visible;
  emettre_evenement_page("zumrel-visibilite", {{"visible", visible}});
}

gboolean changement_etat_fenetre(GtkWidget*, GdkEventWindowState* evenement, gpointer donnees) {
  auto* etat = static_cast<EtatFenetre*>(donnees);
  etat->iconifiee = (evenement->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  annoncer_visibilite(*etat);
  return FALSE;
}

void fenetre_montree(GtkWidget*, gpointer donnees) {
  auto* etat = static_cast<EtatFenetre*>(donnees);
  etat->affichee = true;
  annoncer_visibilite(*etat);
}

void fenetre_cachee(GtkWidget*, gpointer donnees) {
  auto* etat = static_cast<EtatFenetre*>(donnees);
  etat->affichee = false;
  annoncer_visibilite(*etat);
}

// ---- Loss of the web process ------------------------------------------------

// Seconds between two reloads after losses of the web process in a row: a page
// that kills its process as it loads then costs little instead of spinning.
constexpr guint pause_entre_rechargements_s = 10;

gboolean recharger_interface(gpointer donnees) {
  std::unique_ptr<std::string> uri(static_cast<std::string*>(donnees));
  if (WebKitWebView* vue = g_vue_page.load()) webkit_web_view_load_uri(vue, uri->c_str());
  return G_SOURCE_REMOVE;
}

// The page's web process died (a crash, or past its memory limit): the window
// would keep its last frame for good. The interface is loaded again and told
// why, so that it can say so; the data, held here, is untouched.
void processus_web_termine(WebKitWebView*, WebKitWebProcessTerminationReason raison, gpointer donnees) {
  auto* etat = static_cast<EtatFenetre*>(donnees);
  const char* motif = raison == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memoire" : "arret";
  auto* uri = new std::string(uri_interface(etat->contexte->page_de_depart + "?interruption=" + motif));
  const gint64 maintenant = g_get_monotonic_time();
  const bool rapprochee = etat->derniere_interruption != 0 &&
                          maintenant - etat->derniere_interruption < gint64{pause_entre_rechargements_s} * G_USEC_PER_SEC;
  etat->derniere_interruption = maintenant;
  if (rapprochee) {
    g_timeout_add_seconds(pause_entre_rechargements_s, recharger_interface, uri);
  } else {
    g_idle_add(recharger_interface, uri);
  }
}

// ---- Links outside the interface ------------------------------------------

// Pages outside the interface open in a separate window whose web view has no
// bridge, no opener and no referrer: they can never reach the native commands.
void ouvrir_fenetre_externe(const char* uri) {
  GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(fenetre), 1000, 720);
  gtk_window_set_title(GTK_WINDOW(fenetre), uri);
  GtkWidget* vue = webkit_web_view_new_with_context(g_fenetre->contexte_web);
  g_signal_connect(vue, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer f) {
                     const char* titre = webkit_web_view_get_title(v);
                     if (titre && *titre) gtk_window_set_title(GTK_WINDOW(f), titre);
                   }),
                   fenetre);
  gtk_container_add(GTK_CONTAINER(fenetre), vue);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vue), uri);
  gtk_widget_show_all(fenetre);
}

GtkWidget* creer_fenetre_demandee(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* requete = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(requete);
  if (uri && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"))) ouvrir_fenetre_externe(uri);
  return nullptr;
}

gboolean decider_navigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (est_uri_interface(uri) || g_str_has_prefix(uri, "about:") || g_str_has_prefix(uri, "blob:") ||
      g_str_has_prefix(uri, "data:")) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  if (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://")) ouvrir_fenetre_externe(uri);
  return TRUE;
}

// ---- Printing ---------------------------------------------------------------

// Set once before the window exists (test builds only): print to this PDF
// through the print-to-file printer instead of asking the user.
std::string g_fichier_impression;  // main thread only

// A document being printed: an off-screen web view with scripts disabled,
// holding only the HTML it was given, and the window that keeps it realised.
struct Impression {
  GtkWidget* fenetre_hors_ecran = nullptr;
  WebKitWebView* vue = nullptr;
  bool paysage = false;
  bool page_engagee = false;  // the given HTML is committed: every later navigation is refused
  bool lancee = false;
};

// The print view shows the HTML it was given and nothing else. Until that page
// is committed, the only navigation is its own load; after it, a refresh, a
// link, a form or a frame is refused, and no window is ever opened, whatever
// the page holds.
gboolean decider_navigation_impression(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer donnees) {
  const auto* impression = static_cast<const Impression*>(donnees);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && !impression->page_engagee) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void liberer_impression(Impression* impression) {
  gtk_widget_destroy(impression->fenetre_hors_ecran);
  delete impression;
}

GtkPageSetup* mise_en_page_a4(bool paysage) {
  GtkPageSetup* page = gtk_page_setup_new();
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(page, a4);
  gtk_paper_size_free(a4);
  gtk_page_setup_set_orientation(page, paysage ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  // The print variant asks for these margins in its page rule, which WebKit's
  // printing does not apply: the page set-up carries them instead.
  const double marge_mm = paysage ? 10 : 12;
  for (auto cote : {&gtk_page_setup_set_top_margin, &gtk_page_setup_set_bottom_margin,
                    &gtk_page_setup_set_left_margin, &gtk_page_setup_set_right_margin}) {
    (*cote)(page, marge_mm, GTK_UNIT_MM);
  }
  return page;
}

GtkPrintSettings* reglages_impression_vers_fichier(const std::string& chemin) {
  GtkPrintSettings* reglages = gtk_print_settings_new();
  gtk_print_settings_set_printer(reglages, "Print to File");
  gtk_print_settings_set(reglages, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(chemin.c_str(), nullptr, nullptr);
  if (uri != nullptr) {
    gtk_print_settings_set(reglages, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
  }
  return reglages;
}

void lancer_impression(Impression* impression) {
  WebKitPrintOperation* operation = webkit_print_operation_new(impression->vue);
  GtkPageSetup* page = mise_en_page_a4(impression->paysage);
  webkit_print_operation_set_page_setup(operation, page);
  g_object_unref(page);
  // The off-screen view lives until the printing is over, whatever its outcome.
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer donnees) {
                     g_object_unref(op);
                     liberer_impression(static_cast<Impression*>(donnees));
                   }),
                   impression);
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* erreur_impression, gpointer) {
                     g_warning("impression impossible : %s", erreur_impression->message);
                   }),
                   nullptr);
  if (!g_fichier_impression.empty()) {
    GtkPrintSettings* reglages = reglages_impression_vers_fichier(g_fichier_impression);
    webkit_print_operation_set_print_settings(operation, reglages);
    g_object_unref(reglages);
    webkit_print_operation_print(operation);
    return;
  }
  GtkWindow* parent = g_fenetre ? GTK_WINDOW(g_fenetre->fenetre) : nullptr;
  if (webkit_print_operation_run_dialog(operation, parent) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    // A cancelled dialog prints nothing and emits no "finished".
    g_object_unref(operation);
    liberer_impression(impression);
  }
}

void impression_chargee(WebKitWebView*, WebKitLoadEvent evenement, gpointer donnees) {
  auto* impression = static_cast<Impression*>(donnees);
  if (evenement == WEBKIT_LOAD_COMMITTED) impression->page_engagee = true;
  if (evenement != WEBKIT_LOAD_FINISHED || impression->lancee) return;
  impression->lancee = true;
  // Out of the load signal: the dialog runs its own loop.
  g_idle_add(
      [](gpointer d) -> gboolean {
        lancer_impression(static_cast<Impression*>(d));
        return G_SOURCE_REMOVE;
      },
      impression);
}

// ---- Window -----------------------------------------------------------------

void poser_icones(GtkWindow* fenetre, const ContexteApplication& contexte) {
  GList* icones = nullptr;
  for (const char* chemin : {"icones/32x32.png", "icones/128x128.png", "icones/128x128@2x.png"}) {
    const FichierEmbarque* fichier = contexte.fichier(chemin);
    if (fichier == nullptr) continue;
    GdkPixbufLoader* lecteur = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(lecteur, fichier->donnees, fichier->taille, nullptr) &&
        gdk_pixbuf_loader_close(lecteur, nullptr)) {
      icones = g_list_append(icones, g_object_ref(gdk_pixbuf_loader_get_pixbuf(lecteur)));
    }
    g_object_unref(lecteur);
  }
  gtk_window_set_icon_list(fenetre, icones);
  g_list_free_full(icones, g_object_unref);
}

WebKitWebContext* creer_contexte_web(const ContexteApplication& contexte) {
  const std::string racine = (dossier_donnees_locales(
                                  [](const char* nom) -> std::optional<std::string> {
                                    const char* valeur = std::getenv(nom);
                                    if (valeur == nullptr) return std::nullopt;
                                    return std::string(valeur);
                                  },
                                  dossiers_systeme()) /
                              "ZUMREL" / identite::identifiant_application / "webview")
                                 .string();
  const std::string donnees = racine + "/donnees";
  const std::string cache = racine + "/cache";
  WebKitWebsiteDataManager* gestion = webkit_website_data_manager_new("base-data-directory", donnees.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(gestion);
  g_object_unref(gestion);
  webkit_web_context_register_uri_scheme(web, identite::schema_interface, servir_interface,
                                         const_cast<ContexteApplication*>(&contexte), nullptr);
  WebKitSecurityManager* securite = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(securite, identite::schema_interface);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, identite::schema_interface);
  return web;
}

WebKitUserContentManager* creer_pont(EtatFenetre& etat) {
  WebKitUserContentManager* contenu = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(contenu, nom_canal, nullptr)) {
    throw std::runtime_error("le canal des commandes natives ne peut pas être enregistré");
  }
  const std::string signal = std::string("script-message-with-reply-received::") + nom_canal;
  g_signal_connect(contenu, signal.c_str(), G_CALLBACK(recevoir_appel), &etat);
  // Injected only into the interface's own pages.
  const std::string motif = std::string(identite::schema_interface) + "://*/*";
  const gchar* pages_permises[] = {motif.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(script_point_entree().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pages_permises, nullptr);
  webkit_user_content_manager_add_script(contenu, script);
  webkit_user_script_unref(script);
  return contenu;
}

// Whether the machine has a graphics processor the window can draw with (a render node of the
// kernel's DRM). Without one, WebKit's compositing would go through a GL emulated on the
// processor: slower than WebKit's own drawing, so that a long table changing under phones'
// saves made frames of 100 to 250 ms on such a machine, against 40 to 70 ms without compositing.
bool noeud_de_rendu_present() {
  std::error_code erreur;
  for (const auto& entree : std::filesystem::directory_iterator("/dev/dri", erreur)) {
    if (entree.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

WebKitWebView* creer_vue(EtatFenetre& etat, bool automatisation) {
  WebKitUserContentManager* contenu = creer_pont(etat);
  WebKitSettings* reglages = webkit_settings_new();
  if (!noeud_de_rendu_present()) {
    webkit_settings_set_hardware_acceleration_policy(reglages, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_javascript_can_access_clipboard(reglages, TRUE);
  webkit_settings_set_enable_developer_extras(reglages, automatisation);
  webkit_settings_set_enable_write_console_messages_to_stdout(reglages, automatisation);
  auto* vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", etat.contexte_web,
                                           "user-content-manager", contenu, "settings", reglages,
                                           "is-controlled-by-automation", automatisation, nullptr));
  g_object_unref(reglages);
  g_object_unref(contenu);
  g_signal_connect(vue, "create", G_CALLBACK(creer_fenetre_demandee), nullptr);
  g_signal_connect(vue, "decide-policy", G_CALLBACK(decider_navigation), nullptr);
  return vue;
}

WebKitWebView* vue_pour_session(WebKitAutomationSession*, gpointer donnees) {
  return static_cast<EtatFenetre*>(donnees)->vue;
}

void session_automatisation(WebKitWebContext*, WebKitAutomationSession* session, gpointer donnees) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, identite::nom_produit);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(vue_pour_session), donnees);
}

GThreadPool* creer_file_de_travail(int fils, gboolean exclusive) {
  GError* erreur_pool = nullptr;
  GThreadPool* file = g_thread_pool_new(executer_travail, nullptr, fils, exclusive, &erreur_pool);
  if (file == nullptr) {
    std::string message = erreur_pool->message;
    g_error_free(erreur_pool);
    throw std::runtime_error(message);
  }
  return file;
}

gboolean arreter_boucle(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

DossiersSysteme dossiers_systeme() {
  DossiersSysteme dossiers;
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) {
    dossiers.documents = documents;
  } else if (const char* maison = g_get_home_dir(); maison && *maison) {
    dossiers.documents = std::filesystem::path(maison) / "Documents";
  }
  if (const char* donnees = g_get_user_data_dir(); donnees && *donnees) dossiers.donnees = donnees;
  dossiers.temporaire = g_get_tmp_dir();
  return dossiers;
}

Resultat<void> ouvrir_externe(const std::string& cible) {
  if (!g_main_context_is_owner(g_main_context_default())) {
    g_idle_add(
        [](gpointer donnees) -> gboolean {
          std::unique_ptr<std::string> differee(static_cast<std::string*>(donnees));
          (void)ouvrir_externe(*differee);
          return G_SOURCE_REMOVE;
        },
        new std::string(cible));
    return {};
  }
  std::string uri = cible;
  if (!g_str_has_prefix(cible.c_str(), "https://") && !g_str_has_prefix(cible.c_str(), "http://")) {
    GError* erreur_gio = nullptr;
    gchar* depuis_fichier = g_filename_to_uri(cible.c_str(), nullptr, &erreur_gio);
    if (depuis_fichier == nullptr) {
      std::string message = erreur_gio->message;
      g_error_free(erreur_gio);
      return erreur(message);
    }
    uri = depuis_fichier;
    g_free(depuis_fichier);
  }
  GError* erreur_gio = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &erreur_gio)) {
    std::string message = erreur_gio ? erreur_gio->message : "aucun programme associé";
    if (erreur_gio) g_error_free(erreur_gio);
    return erreur(message);
  }
  return {};
}

// An update is a Debian package: apt-get installs it through pkexec, which asks for an
// administrator's password in the desktop's own dialog; where pkexec is missing, the desktop's
// software installer (the program that opens .deb files) takes it. Neither is waited for.
Resultat<void> lancer_installeur(const std::filesystem::path& installeur) {
  std::unique_ptr<gchar, decltype(&g_free)> pkexec(g_find_program_in_path("pkexec"), &g_free);
  std::unique_ptr<gchar, decltype(&g_free)> apt(g_find_program_in_path("apt-get"), &g_free);
  if (!pkexec || !apt) return ouvrir_externe(installeur.string());
  std::string paquet = installeur.string();
  std::string installer = "install";
  std::string oui = "-y";
  gchar* arguments[] = {pkexec.get(), apt.get(), installer.data(), oui.data(), paquet.data(), nullptr};
  GError* erreur_gio = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the program is detached from this one: nothing waits for it.
  if (!g_spawn_async(nullptr, arguments, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &erreur_gio)) {
    std::string message = erreur_gio ? erreur_gio->message : "démarrage refusé par le système";
    if (erreur_gio) g_error_free(erreur_gio);
    return erreur(message);
  }
  return {};
}

Resultat<void> imprimer_html(const std::string& html, bool paysage) {
  if (g_fenetre == nullptr || g_fenetre->contexte_web == nullptr) return erreur("la fenêtre n'est pas ouverte");
  auto* impression = new Impression;
  impression->paysage = paysage;
  WebKitSettings* reglages = webkit_settings_new();
  // The print variant is static HTML; nothing in it needs to run.
  webkit_settings_set_enable_javascript(reglages, FALSE);
  impression->vue = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_fenetre->contexte_web, "settings", reglages, nullptr));
  g_object_unref(reglages);
  g_signal_connect(impression->vue, "decide-policy", G_CALLBACK(decider_navigation_impression), impression);
  g_signal_connect(impression->vue, "load-changed", G_CALLBACK(impression_chargee), impression);
  impression->fenetre_hors_ecran = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(impression->fenetre_hors_ecran), paysage ? 1123 : 794,
                              paysage ? 794 : 1123);
  gtk_container_add(GTK_CONTAINER(impression->fenetre_hors_ecran), GTK_WIDGET(impression->vue));
  gtk_widget_show_all(impression->fenetre_hors_ecran);
  webkit_web_view_load_html(impression->vue, html.c_str(), "about:blank");
  return {};
}

namespace {

// Opens where `depart` is, or on its nearest existing parent (a default folder not made yet).
void ouvrir_sur(GtkFileChooserNative* choix, const std::string& depart) {
  std::filesystem::path ouverture = depart.empty() ? std::filesystem::path(g_get_home_dir()) : std::filesystem::path(depart);
  while (ouverture.has_parent_path() && ouverture != ouverture.parent_path() &&
         !g_file_test(ouverture.c_str(), G_FILE_TEST_IS_DIR)) {
    ouverture = ouverture.parent_path();
  }
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(choix), ouverture.c_str());
}

// Runs the chooser (taken over) until the owner answers: the path chosen, or nothing.
std::optional<std::string> choix_confirme(GtkFileChooserNative* choix) {
  std::optional<std::string> choisi;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(choix)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* chemin = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(choix))) {
      choisi = chemin;
      g_free(chemin);
    }
  }
  g_object_unref(choix);
  return choisi;
}

}  // namespace

std::optional<std::string> choisir_dossier(const std::string& titre, const std::string& depart) {
  GtkWindow* parent = g_fenetre ? GTK_WINDOW(g_fenetre->fenetre) : nullptr;
  GtkFileChooserNative* choix = gtk_file_chooser_native_new(titre.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                            "_Choisir", "_Annuler");
  ouvrir_sur(choix, depart);
  return choix_confirme(choix);
}

std::optional<std::string> choisir_fichier_sauvegarde(const std::string& titre, const std::string& depart) {
  GtkWindow* parent = g_fenetre ? GTK_WINDOW(g_fenetre->fenetre) : nullptr;
  GtkFileChooserNative* choix = gtk_file_chooser_native_new(titre.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                            "_Ouvrir", "_Annuler");
  GtkFileFilter* filtre = gtk_file_filter_new();
  gtk_file_filter_set_name(filtre, "Sauvegardes chiffrées (*.json)");
  gtk_file_filter_add_pattern(filtre, "*.json");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(choix), filtre);  // takes the filter
  ouvrir_sur(choix, depart);
  return choix_confirme(choix);
}

void emettre_evenement_page(const std::string& nom, const nlohmann::ordered_json& detail) {
  auto* evenement = new EvenementPage{"window.dispatchEvent(new CustomEvent(" + nlohmann::ordered_json(nom).dump() +
                                      ", { detail: " + detail.dump() + " }));"};
  g_idle_add(envoyer_evenement, evenement);
}

void executer_fenetre(const ContexteApplication& contexte, const RegistreCommandes& registre,
                      const OptionsFenetre& options) {
  g_set_prgname(identite::identifiant_application);
  g_set_application_name(identite::nom_produit);
  // The process reads no command line: GTK gets none either.
  if (!gtk_init_check(nullptr, nullptr)) {
    throw std::runtime_error("impossible d'ouvrir l'affichage graphique (variable DISPLAY ou WAYLAND_DISPLAY)");
  }

  EtatFenetre etat;
  g_fichier_impression = options.fichier_impression;
  g_recevoir_televersement = options.recevoir_televersement;
  g_remettre = options.remettre;
  etat.contexte = &contexte;
  etat.registre = &registre;
  g_fenetre = &etat;
  etat.travailleurs = creer_file_de_travail(4, FALSE);
  etat.fil_base = creer_file_de_travail(1, TRUE);

  etat.contexte_web = creer_contexte_web(contexte);
  etat.vue = creer_vue(etat, options.automatisation);
  if (options.automatisation) {
    webkit_web_context_set_automation_allowed(etat.contexte_web, TRUE);
    g_signal_connect(etat.contexte_web, "automation-started", G_CALLBACK(session_automatisation), &etat);
  }

  etat.fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* fenetre = GTK_WINDOW(etat.fenetre);
  gtk_widget_set_name(etat.fenetre, identite::etiquette_fenetre);
  gtk_window_set_role(fenetre, identite::etiquette_fenetre);
  gtk_window_set_title(fenetre, contexte.titre.c_str());
  gtk_window_set_default_size(fenetre, contexte.largeur_initiale, contexte.hauteur_initiale);
  GdkGeometry limites{};
  limites.min_width = contexte.largeur_minimale;
  limites.min_height = contexte.hauteur_minimale;
  gtk_window_set_geometry_hints(fenetre, nullptr, &limites, GDK_HINT_MIN_SIZE);
  poser_icones(fenetre, contexte);
  gtk_container_add(GTK_CONTAINER(etat.fenetre), GTK_WIDGET(etat.vue));
  g_signal_connect(etat.fenetre, "window-state-event", G_CALLBACK(changement_etat_fenetre), &etat);
  g_signal_connect(etat.fenetre, "map", G_CALLBACK(fenetre_montree), &etat);
  g_signal_connect(etat.fenetre, "unmap", G_CALLBACK(fenetre_cachee), &etat);
  g_signal_connect(etat.fenetre, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  // The page (or a driving test session) asked to close: close the window, which ends the application.
  g_signal_connect(etat.vue, "close", G_CALLBACK(+[](WebKitWebView*, gpointer fenetre) {
                     gtk_widget_destroy(GTK_WIDGET(fenetre));
                   }),
                   etat.fenetre);
  g_signal_connect(etat.vue, "web-process-terminated", G_CALLBACK(processus_web_termine), &etat);
  g_unix_signal_add(SIGTERM, arreter_boucle, nullptr);
  g_unix_signal_add(SIGINT, arreter_boucle, nullptr);

  g_vue_page.store(etat.vue);
  webkit_web_view_load_uri(etat.vue, uri_interface(contexte.page_de_depart).c_str());
  gtk_widget_show_all(etat.fenetre);
  gtk_main();

  g_vue_page.store(nullptr);
  g_fenetre = nullptr;
}

}  // namespace zumrel::host::platform
