// Registers of years, the same records for the benchmarks and the end-to-end tests:
// scripts that write them in the page through the host's import (5 000 lines per
// operation), and movements handed to the documents as they are.

// Five prayers a day, with the imams, muezzins and counts of a real register.
// Runs in the page: it writes through the host's import, 5 000 lines per operation.
export const remplirPrieres = `
  const [nombre] = a;
  const d = window.__ZUMREL_OUTILS_TEST__.donnees;
  const prieres = ['Fajr (Aube)', 'Dhuhr (Midi)', 'Asr (Après-midi)', 'Maghrib (Coucher)', 'Isha (Nuit)'];
  const imams = ['Imam Abdoulaye Diallo', 'Oustaz Moussa Ba', 'Imam Élhadj Tall', 'Imam Souleymane Kane', 'Oustaz Ibrahima Sow'];
  const muezzins = ['Bilal Ndiaye', 'Amadou Camara', 'Ousmane Diop'];
  const statuts = ['Accomplie', 'Planifiée'];
  for (let debut = 0; debut < nombre; debut += 5000) {
    const lot = [];
    for (let i = debut; i < Math.min(nombre, debut + 5000); i += 1) {
      const jour = new Date(Date.UTC(2016, 0, 1) + Math.floor(i / 5) * 86400000);
      lot.push({
        code_priere: 'PRI-' + jour.getUTCFullYear() + '-' + String(i + 1).padStart(5, '0'),
        date_priere: String(jour.getUTCDate()).padStart(2, '0') + '/' + String(jour.getUTCMonth() + 1).padStart(2, '0') + '/' + jour.getUTCFullYear(),
        nom_priere: prieres[i % 5],
        heure_iqama: ['06:10', '13:15', '16:30', '18:45', '20:00'][i % 5],
        imam_officiant: imams[(i * 7) % imams.length],
        muezzin_service: muezzins[i % muezzins.length],
        fideles_presents: 40 + ((i * 37) % 160),
        montant_verse: (i % 3) * 2500,
        statut: statuts[i % 2],
        observations: i % 10 === 0 ? 'Dars après la prière : la patience et la gratitude.' : '',
        est_exemple: false,
      });
    }
    await d.importerFiches('prieres_quotidiennes', lot, false);
  }
  return (await d.compterFiches()).module1;`;

// A treasury of `nombre` movements: three entries of 200 for one expense of 100.
// Runs in the page; answers the module's count.
export const remplirCaisse = `
  const [nombre] = a;
  const d = window.__ZUMREL_OUTILS_TEST__.donnees;
  for (let debut = 0; debut < nombre; debut += 5000) {
    const lot = [];
    for (let i = debut; i < Math.min(nombre, debut + 5000); i += 1) {
      const entree = i % 4 !== 3;
      lot.push({
        reference_mvt: 'CAI-' + String(i + 1).padStart(5, '0'),
        date_mvt: String((i % 28) + 1).padStart(2, '0') + '/' + String((i % 12) + 1).padStart(2, '0') + '/' + (2016 + (i % 10)),
        type_mouvement: entree ? 'Entrée' : 'Sortie',
        rubrique_caisse: entree ? 'Versement collectes mosquée' : 'Eau, Électricité & Groupe',
        designation: entree ? 'Quête du vendredi' : 'Facture SNE',
        montant_mvt: entree ? 200 : 100,
        statut: 'Validé par le comité',
        est_exemple: false,
      });
    }
    await d.importerFiches('caisse_mosquee', lot, false);
  }
  return (await d.compterFiches()).module5;`;

// Treasury movements as the module screen holds them, numbered CAI-00001 onwards, with
// realistic texts; each of `montant` when given (a known total), else of varied amounts.
export function mouvementsCaisse(nombre, { montant } = {}) {
  const rubriques = ['Électricité & eau', 'Entretien des locaux', 'Quête du vendredi', 'Travaux de toiture', 'Achat de nattes'];
  const tiers = ['SNE Brazzaville', 'Quincaillerie Moungali', 'Fidèles de la mosquée', 'Menuiserie Al-Amal', 'Imam Abdoulaye Diallo'];
  return Array.from({ length: nombre }, (_, i) => ({
    id: `caisse-${String(i).padStart(6, '0')}-0000-0000-000000000000`,
    op_uuid: `op-${i}`,
    version_enregistrement: 1,
    cree_le: '2026-12-01T08:00:00.000Z',
    modifie_le: '2026-12-01T08:00:00.000Z',
    reference_mvt: `CAI-${String(i + 1).padStart(5, '0')}`,
    date_mvt: `${String((i % 28) + 1).padStart(2, '0')}/${String((i % 12) + 1).padStart(2, '0')}/2026`,
    type_mouvement: i % 3 === 0 ? 'Dépense' : 'Recette',
    rubrique_caisse: rubriques[i % rubriques.length],
    designation: `Mouvement de caisse numéro ${i + 1}`,
    beneficiaire_tiers: tiers[i % tiers.length],
    mode_paiement: i % 2 ? 'Espèces' : 'Mobile Money',
    montant_mvt: montant ?? 1500 + ((i * 7919) % 250000),
    statut: i % 4 ? 'Validé' : 'En attente',
  }));
}
