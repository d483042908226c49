#!/usr/bin/env bash
# Builds the Debian package a treasurer installs: the normal program (no automation flag, the
# maker's update site and keys) in Release, its desktop entry, icons, AppStream file, manual page
# and licences, its dependencies as dpkg-shlibdeps finds them in the program. Then checks it with
# desktop-file-validate, appstreamcli and lintian, and stops on any error they report.
#   scripts/paquet.sh          -> build/paquet/zumrel-minaret_<version>_<architecture>.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
version=$(sed -n 's/^project(zumrel_minaret VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
architecture=$(dpkg --print-architecture)
sortie=build/paquet
# Laid out as dpkg-shlibdeps expects a package being built: debian/control beside debian/<package>/.
racine=$sortie/debian/zumrel-minaret
paquet=$sortie/zumrel-minaret_${version}_${architecture}.deb
identifiant=com.zumrel.minaret

# With Debian's hardening flags, as the distribution builds its own programs.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
ZUMREL_CONSTRUCTION=$sortie/construction scripts/build.sh -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"

rm -rf "$sortie/debian"
install -D -m 0755 "$sortie/construction/zumrel-minaret" "$racine/usr/bin/zumrel-minaret"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$racine/usr/bin/zumrel-minaret"
install -D -m 0644 "paquet/debian/$identifiant.desktop" "$racine/usr/share/applications/$identifiant.desktop"
install -D -m 0644 "paquet/debian/$identifiant.metainfo.xml" "$racine/usr/share/metainfo/$identifiant.metainfo.xml"
for taille in 32x32:32x32.png 128x128:128x128.png 256x256:128x128@2x.png; do
  install -D -m 0644 "assets/icones/${taille#*:}" "$racine/usr/share/icons/hicolor/${taille%%:*}/apps/$identifiant.png"
done
install -D -m 0644 assets/icones/zumrel-minaret.svg "$racine/usr/share/icons/hicolor/scalable/apps/$identifiant.svg"
install -D -m 0644 paquet/debian/copyright "$racine/usr/share/doc/zumrel-minaret/copyright"
install -d "$racine/usr/share/man/man1"
gzip -9n <paquet/debian/changelog >"$racine/usr/share/doc/zumrel-minaret/changelog.gz"
gzip -9n <paquet/debian/zumrel-minaret.1 >"$racine/usr/share/man/man1/zumrel-minaret.1.gz"
chmod 0644 "$racine/usr/share/doc/zumrel-minaret/changelog.gz" "$racine/usr/share/man/man1/zumrel-minaret.1.gz"

# The libraries the program links, with the versions their symbols need: dpkg-shlibdeps reads
# them from the program itself, given a control file that names the package.
printf 'Source: zumrel-minaret\n\nPackage: zumrel-minaret\nArchitecture: any\n' >"$sortie/debian/control"
dependances=$(cd "$sortie" && dpkg-shlibdeps -O debian/zumrel-minaret/usr/bin/zumrel-minaret | sed -n 's/^shlibs:Depends=//p')

install -d "$racine/DEBIAN"
cat >"$racine/DEBIAN/control" <<CONTROLE
Package: zumrel-minaret
Version: $version
Architecture: $architecture
Maintainer: ZUMREL <paquets@zumrel.com>
Installed-Size: $(du -sk --exclude=DEBIAN "$racine" | cut -f1)
Depends: $dependances
Section: misc
Priority: optional
Homepage: https://zumrel.com
Description: registres de la mosquée, hors ligne
 ZUMREL Minaret Pro aide le comité d'une mosquée de quartier à tenir ses
 registres : prières quotidiennes, sermons du vendredi, école coranique, dons
 avec reçus A4 à signer, et caisse. Les données restent sur l'ordinateur ;
 l'application imprime des documents A4, tient un journal d'audit, fait des
 sauvegardes chiffrées et partage les registres sur le Wi-Fi local.
CONTROLE

(cd "$racine" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$racine/DEBIAN/md5sums"
rm -f "$paquet"
dpkg-deb --root-owner-group -Zxz --build "$racine" "$paquet" >/dev/null
echo "Paquet : $paquet"

desktop-file-validate "$racine/usr/share/applications/$identifiant.desktop"
appstreamcli validate --no-net --explain "$racine/usr/share/metainfo/$identifiant.metainfo.xml"
# Every warning lintian gives is printed; the reason each one stays is in paquet/README.md.
lintian --fail-on error --display-info --pedantic "$paquet"
echo "Paquet vérifié : $paquet"
