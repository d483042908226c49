// The application's identity and its window, fixed at build time.
#pragma once

namespace zumrel::host::identite {

inline constexpr const char* nom_produit = "ZUMREL Minaret Pro";
inline constexpr const char* identifiant_application = "com.zumrel.minaret";
inline constexpr const char* version = "2.1.0";
inline constexpr const char* etiquette_fenetre = "main";
inline constexpr const char* page_de_depart = "index.html";
inline constexpr const char* titre_fenetre = "ZUMREL Minaret Pro";
inline constexpr int largeur_initiale = 1200;
inline constexpr int hauteur_initiale = 800;
inline constexpr int largeur_minimale = 360;
inline constexpr int hauteur_minimale = 560;

// The custom URI scheme that serves the embedded interface (registered as secure).
inline constexpr const char* schema_interface = "zumrel";

}  // namespace zumrel::host::identite
