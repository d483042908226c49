import { describe, expect, test } from 'vitest';
import { modules } from './catalogue';
import type { DefinitionChamp } from './catalogueTypes';
import { analyserSaisieNumerique } from './formatage';
import {
  estChampMontant, estimerLargeur, formaterValeur, libelleCourt, presenterChamp, TELEPHONE_EXEMPLE,
  validerChampPourEnregistrement, validerValeurs,
} from './fields';

function champDe(idModule: string, cle: string): DefinitionChamp {
  const champ = modules.find((m) => m.id === idModule)?.champs.find((c) => c.cle === cle);
  if (!champ) throw new Error(`${idModule}.${cle} is not in the catalogue`);
  return champ;
}

const champ = (cle: string, libelle: string, type: DefinitionChamp['type'], extra: Partial<DefinitionChamp> = {}) =>
  ({ cle, libelle, type, ...extra }) satisfies DefinitionChamp;

const TEL = `Ex. ${TELEPHONE_EXEMPLE}`;

describe('presentation of every catalogue field with FCFA', () => {
  const lignes: Array<[string, string, string, boolean, string, string]> = [
    ['module1', 'code_priere', 'Réf. prière', true, 'Saisir réf. prière', 'Renseigner : réf. prière'],
    ['module1', 'date_priere', 'Date', true, '', 'Renseigner : date'],
    ['module1', 'nom_priere', 'Prière obligatoire / spéciale', false, '', 'Choisir une option'],
    ['module1', 'heure_iqama', 'Heure Iqama', true, 'Saisir heure iqama', 'Renseigner : heure iqama'],
    ['module1', 'imam_officiant', 'Imam officiant', false, 'Saisir imam officiant', 'Renseigner : imam officiant'],
    ['module1', 'muezzin_service', 'Muezzin de service', false, 'Saisir muezzin de service', 'Renseigner : muezzin de service'],
    ['module1', 'fideles_presents', 'Fidèles estimés', true, 'Ex. 1', 'Renseigner : fidèles estimés'],
    ['module1', 'montant_verse', 'Sadaqa tronc du jour (FCFA)', false, 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['module1', 'statut', 'Statut', false, '', 'Choisir une option'],
    ['module1', 'observations', 'Rappel spirituel (Dars)', false, 'Précisions ou notes (facultatif)', 'Dars'],
    ['module2', 'code_sermon', "Réf. Jumu'ah", true, "Saisir réf. jumu'ah", "Renseigner : réf. jumu'ah"],
    ['module2', 'date_vendredi', 'Date du vendredi', true, '', 'Renseigner : date du vendredi'],
    ['module2', 'khatib_predicateur', 'Imam Khatib', false, 'Saisir imam khatib', 'Prédicateur'],
    ['module2', 'langue_preche', 'Langues du prêche', false, '', 'Choisir une option'],
    ['module2', 'theme_khutbah', 'Thème central de la Khutbah', false, 'Saisir thème central de la khutbah', 'Renseigner : thème central de la khutbah'],
    ['module2', 'fideles_estimes', 'Fidèles présents', true, 'Ex. 1', 'Renseigner : fidèles présents'],
    ['module2', 'montant_attendu', 'Objectif collecte (FCFA)', false, 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['module2', 'montant_verse', "Collecte Jumu'ah comptée (FCFA)", false, 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['module2', 'reste_a_payer', 'Écart objectif (FCFA)', false, '', 'Chiffres uniquement (espaces auto)'],
    ['module2', 'statut', 'Statut sermon', false, '', 'Choisir une option'],
    ['module2', 'observations', 'Sourates / Hadiths cités', false, 'Précisions ou notes (facultatif)', 'Notes facultatives'],
    ['module3', 'code_eleve', 'Matricule élève', true, 'Saisir matricule élève', 'Renseigner : matricule élève'],
    ['module3', 'date_inscription', 'Date inscription', true, '', 'Renseigner : date inscription'],
    ['module3', 'nom_complet', "Nom et prénom de l'élève", false, "Saisir nom et prénom de l'élève", "Renseigner : nom et prénom de l'élève"],
    ['module3', 'parent_tuteur', 'Parent ou tuteur légal', false, 'Saisir parent ou tuteur légal', 'Renseigner : parent ou tuteur légal'],
    ['module3', 'telephone', 'Téléphone parent', true, TEL, 'Renseigner : téléphone parent'],
    ['module3', 'oustaz_enseignant', 'Oustaz / Enseignant', false, 'Saisir oustaz / enseignant', 'Renseigner : oustaz / enseignant'],
    ['module3', 'niveau_coranique', 'Classe / Niveau coranique', false, '', 'Choisir une option'],
    ['module3', 'hizb_memorises', 'Hizb mémorisés', true, 'Ex. 1', 'Renseigner : hizb mémorisés'],
    ['module3', 'montant_attendu', 'Contribution mensuelle (FCFA)', false, 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['module3', 'montant_verse', 'Montant versé (FCFA)', false, 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['module3', 'reste_a_payer', 'Reste à régler (FCFA)', false, '', 'Chiffres uniquement (espaces auto)'],
    ['module3', 'statut', 'Statut assiduité', false, '', 'Choisir une option'],
    ['module3', 'observations', 'Progression de récitation', false, 'Précisions ou notes (facultatif)', 'Notes facultatives'],
    ['module4', 'reference_recu', 'N° reçu', true, 'Saisir n° reçu', 'Renseigner : n° reçu'],
    ['module4', 'date_collecte', 'Date remise', true, '', 'Renseigner : date remise'],
    ['module4', 'donateur_fidele', 'Nom du donateur', false, 'Saisir nom du donateur', 'Ou Fidèle anonyme'],
    ['module4', 'telephone', 'Téléphone donateur', true, TEL, 'Renseigner : téléphone donateur'],
    ['module4', 'nature_collecte', 'Nature de la contribution', false, '', 'Choisir une option'],
    ['module4', 'mode_paiement', 'Mode de versement', false, '', 'Choisir une option'],
    ['module4', 'montant_attendu', 'Engagement / Prévu (FCFA)', false, 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['module4', 'montant_verse', 'Montant reçu (FCFA)', false, 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['module4', 'reste_a_payer', 'Solde promesse (FCFA)', false, '', 'Chiffres uniquement (espaces auto)'],
    ['module4', 'statut', 'Statut reçu', false, '', 'Choisir une option'],
    ['module4', 'observations', 'Affectation précise du don', false, 'Précisions ou notes (facultatif)', 'Notes facultatives'],
    ['module5', 'reference_mvt', 'N° pièce caisse', true, 'Saisir n° pièce caisse', 'Renseigner : n° pièce caisse'],
    ['module5', 'date_mvt', 'Date opération', true, '', 'Renseigner : date opération'],
    ['module5', 'type_mouvement', 'Sens du mouvement', false, '', 'Choisir une option'],
    ['module5', 'rubrique_caisse', 'Rubrique budgétaire', false, '', 'Choisir une option'],
    ['module5', 'designation', "Libellé transparent de l'opération", false, "Saisir libellé transparent de l'opération", "Renseigner : libellé transparent de l'opération"],
    ['module5', 'beneficiaire_tiers', 'Trésorier / Prestataire', false, 'Saisir trésorier / prestataire', 'Renseigner : trésorier / prestataire'],
    ['module5', 'mode_paiement', 'Mode règlement', false, '', 'Choisir une option'],
    ['module5', 'montant_mvt', 'Montant (FCFA)', true, 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    ['module5', 'statut', 'Statut', false, '', 'Choisir une option'],
    ['module5', 'observations', 'Réf. facture / quittance', false, 'Précisions ou notes (facultatif)', 'Notes facultatives'],
  ];

  test.each(lignes)('%s %s: %j', (idModule, cle, court, demiLigne, placeholder, aide) => {
    const definition = champDe(idModule, cle);
    expect(presenterChamp(definition, 'FCFA')).toEqual({
      libelleCourt: court,
      libelleComplet: definition.libelle,
      placeholder,
      aide,
      infobulle: `${definition.libelle} — ${aide}`,
      largeurEm: estimerLargeur(definition.obligatoire ? `${court} *` : court),
      demiLigne,
    });
  });

  test('the table covers every field of the five modules', () => {
    const attendus = modules.flatMap((m) => m.champs.map((c) => `${m.id}.${c.cle}`));
    expect(lignes.map(([m, cle]) => `${m}.${cle}`)).toEqual(attendus);
  });

  test('the sample telephone number is a Congolese mobile in international form', () => {
    expect(TELEPHONE_EXEMPLE).toMatch(/^\+242 \d{2} \d{3} \d{2} \d{2}$/);
  });

  test('the tooltip joins the full label and the hint', () => {
    expect(presenterChamp(champDe('module2', 'khatib_predicateur')).infobulle).toBe(
      'Imam Khatib (Prédicateur) — Prédicateur',
    );
  });

  test('amount labels name the organisation currency', () => {
    expect(libelleCourt(champDe('module4', 'montant_verse'), 'CDF')).toBe('Montant reçu (CDF)');
    expect(formaterValeur(champDe('module4', 'montant_verse'), 45000, 'CDF')).toBe('45 000 CDF');
  });
});

describe('amount fields', () => {
  const champs = modules.flatMap((m) => m.champs.map((c) => [m.id, c.cle, c.type] as const));

  test.each(champs)('%s %s (%s)', (_id, cle, type) => {
    expect(estChampMontant(cle, type)).toBe(type === 'montant' || cle === 'reste_a_payer');
  });

  test('counts of the faithful and of hizb are plain numbers', () => {
    for (const cle of ['fideles_presents', 'fideles_estimes', 'hizb_memorises']) {
      expect(estChampMontant(cle, 'entier')).toBe(false);
    }
  });

  test.each([
    ['solde_final', 'calcule', true],
    ['Total_Verse', 'entier', true],
    ['nb_mois_arrieres', 'entier', false],
    ['total_jours', 'calcule', false],
    ['montant_note', 'entier', false],
    ['montant_libre', 'texte', false],
    ['frais', 'select', false],
    ['quelconque', 'montant', true],
  ] as const)('%s of type %s is an amount: %s', (cle, type, attendu) => {
    expect(estChampMontant(cle, type)).toBe(attendu);
  });
});

describe('display of a value', () => {
  const montant = champDe('module3', 'montant_verse');
  const texte = champDe('module1', 'imam_officiant');
  const entier = champDe('module1', 'fideles_presents');
  const solde = champDe('module2', 'reste_a_payer');

  test.each([
    [montant, '', '0 FCFA'],
    [montant, undefined, '0 FCFA'],
    [montant, '12 500', '12 500 FCFA'],
    [montant, '12\u202f500,5', '12 501 FCFA'],
    [montant, 'n/a', '0 FCFA'],
    [montant, -1234.5, '-1 234 FCFA'],
    [solde, 150000, '150 000 FCFA'],
    [texte, '', '—'],
    [texte, '   ', '—'],
    [texte, undefined, '—'],
    [texte, '  Imam Moussa Diallo ', 'Imam Moussa Diallo'],
    [entier, 1234, '1 234'],
    [entier, '1 234,6', '1 235'],
    [entier, -1500, '-1 500'],
    [entier, '', '—'],
    [entier, 'environ 40', 'environ 40'],
    [champ('kilometrage', 'Kilométrage', 'entier'), 148200, '148 200 km'],
    [champ('distance', 'Distance (km)', 'texte'), '12,4', '12 km'],
    [champ('distance', 'Distance (km)', 'texte'), 'loin', 'loin'],
    [champ('taux_pct', 'Taux de réussite', 'entier'), 12.5, '12,5 %'],
    [champ('remise', 'Remise (%)', 'entier'), 1234.567, '1 234,57 %'],
    [champ('part', 'Part en pourcentage', 'entier'), 50, '50 %'],
    [champ('nb_jours', 'Nombre de jours', 'calcule'), 3, '3'],
  ])('%#: %j shows %j', (definition, valeur, attendu) => {
    expect(formaterValeur(definition, valeur)).toBe(attendu);
  });
});

describe('validation for saving', () => {
  const dateLibre = champ('date_visite', 'Date de visite', 'date');
  const montantLibre = champ('montant_don', 'Don', 'montant');

  test.each([
    [champDe('module1', 'heure_iqama'), '', 'Le champ « Heure Iqama » est obligatoire.'],
    [champDe('module1', 'heure_iqama'), '   ', 'Le champ « Heure Iqama » est obligatoire.'],
    [champDe('module1', 'heure_iqama'), undefined, 'Le champ « Heure Iqama » est obligatoire.'],
    [champDe('module1', 'nom_priere'), '', 'Le champ « Prière obligatoire / spéciale » est obligatoire.'],
    [champDe('module1', 'fideles_presents'), '', 'Le champ « Fidèles estimés » est obligatoire.'],
    [champDe('module1', 'date_priere'), '31/02/2026', "La date 31/02/2026 n'existe pas dans le calendrier."],
    [champDe('module1', 'date_priere'), '2026-11-20', 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).'],
    [dateLibre, '20/13/2026', 'Le mois doit être compris entre 01 et 12.'],
    [champDe('module1', 'fideles_presents'), -5, 'Le champ « Fidèles estimés » ne peut pas être négatif.'],
    [champDe('module5', 'montant_mvt'), -500, 'Le champ « Montant » ne peut pas être négatif.'],
    [montantLibre, '-20', 'Le champ « Don » ne peut pas être négatif.'],
  ])('%#: %j is refused', (definition, valeur, erreur) => {
    expect(validerChampPourEnregistrement(definition, valeur)).toEqual({ valide: false, erreur });
  });

  test.each([
    [champDe('module1', 'heure_iqama'), '05:05'],
    [champDe('module1', 'date_priere'), '29/02/2024'],
    [champDe('module5', 'montant_mvt'), 0],
    [dateLibre, ''],
    [montantLibre, ''],
    [montantLibre, undefined],
    [champDe('module1', 'observations'), ''],
    [champDe('module2', 'reste_a_payer'), -18500],
  ])('%#: %j is accepted', (definition, valeur) => {
    expect(validerChampPourEnregistrement(definition, valeur)).toEqual({ valide: true });
  });

  test('a typed minus amount is parsed, then refused on saving', () => {
    const valeur = analyserSaisieNumerique('-500');
    expect(valeur).toBe(-500);
    expect(validerChampPourEnregistrement(champDe('module1', 'montant_verse'), valeur)).toEqual({
      valide: false,
      erreur: 'Le champ « Sadaqa tronc du jour » ne peut pas être négatif.',
    });
  });

  test('a whole record gets one message per failing field, keyed by field', () => {
    const module1 = modules[0]!;
    const valeurs = {
      code_priere: 'PRI-MNR-001', date_priere: '01/12/2026', nom_priere: 'Fajr (Aube)', heure_iqama: '05:05',
      imam_officiant: 'Imam Ibrahim Ndinga', muezzin_service: 'Moussa Kaya', fideles_presents: 95,
      montant_verse: 8500, statut: 'Accomplie', observations: '',
    };
    expect(validerValeurs(module1.champs, valeurs)).toEqual({});
    expect(validerValeurs(module1.champs, { ...valeurs, heure_iqama: '', fideles_presents: -5, date_priere: '00/05/2026' }))
      .toEqual({
        date_priere: "La date 00/05/2026 n'existe pas dans le calendrier.",
        heure_iqama: 'Le champ « Heure Iqama » est obligatoire.',
        fideles_presents: 'Le champ « Fidèles estimés » ne peut pas être négatif.',
      });
  });
});

describe('short labels beyond the catalogue', () => {
  test.each([
    [champ('numero_piece', 'Numéro de la pièce', 'texte'), 'N° pièce'],
    [champ('numero_ordre', "Numéro d'ordre", 'texte'), 'N° ordre'],
    [champ('fin_permis', "Date d'expiration du permis", 'date'), 'Fin permis'],
    [champ('places', 'Nombre de places enregistrées', 'entier'), 'Nb places'],
    [champ('qte', 'Quantité totale livrée', 'entier'), 'Qté livrée'],
    [champ('ref_contrat', 'Référence du contrat (auto)', 'texte'), 'Réf. contrat'],
    [champ('mode', 'Mode de règlement utilisé', 'select'), 'Mode règlement'],
    [champ('pieces', 'Pièces jointes (facultatif)', 'textarea'), 'Pièces jointes'],
    [champ('lieu', 'lieu de', 'texte'), 'Lieu'],
    [champ('adresse', 'Adresse / quartier / ', 'texte'), 'Adresse / quartier'],
    [champ('nom', 'Nom, prénoms et surnoms usuels du fidèle', 'texte'), 'Nom, prénoms'],
    [champ('aparte', '(observations diverses)', 'texte'), '(observations diverses)'],
    [champ('montant_total_facture', 'Montant total facturé (FCFA)', 'montant'), 'Total facturé (FCFA)'],
    [champ('reste_du', 'Montant restant à payer', 'calcule'), 'Reste à payer (FCFA)'],
    [champ('loyer', 'montant du loyer (XAF)', 'montant'), 'Montant du loyer (FCFA)'],
  ])('%#: %o is shown as %j', (definition, attendu) => {
    expect(libelleCourt(definition, 'FCFA')).toBe(attendu);
  });

  test('a label that already names a custom currency does not name it twice', () => {
    expect(libelleCourt(champ('prix', 'Prix (€)', 'montant'), '€')).toBe('Prix (€)');
  });
});

describe('width estimate and half-line fit', () => {
  test.each([
    ['MW@#%', 4.5],
    ['AZÀÉÜ', 3.3],
    ['I', 0.66],
    ['mw', 1.52],
    ["il1!.,;:'’|()[] ", 4.96],
    ['frtj-/', 2.46],
    ['aé°*', 2.16],
    ['Langues du prêche *', 9.56],
    ['Sens du mouvement *', 10],
  ])('%j measures %s em', (libelle, largeur) => {
    expect(estimerLargeur(libelle)).toBe(largeur);
  });

  test.each([
    [champ('pays', 'Pays', 'select', { options: ['CG', 'CD'] }), false],
    [champ('genre', 'Genre', 'select', { options: ['F', 'M'] }), true],
    [champ('notes', 'Notes', 'textarea'), false],
    [champ('visa', 'Visa', 'texte', { auto: { generateur: 'aujourdhui' } }), true],
    [champ('whatsapp_contact', 'WhatsApp', 'texte'), true],
    [champ('adresse_courte', 'Adresse', 'texte', { court: true }), false],
    [champ('surnom', 'Surnom', 'texte', { court: true }), true],
    [champ('surnom', 'Surnom', 'texte'), false],
    [champ('solde', 'Solde', 'calcule'), true],
  ])('%#: %o fits a half line: %s', (definition, attendu) => {
    expect(presenterChamp(definition).demiLigne).toBe(attendu);
  });
});

describe('placeholders and hints beyond the catalogue', () => {
  test.each([
    [champ('kilometrage', 'Kilométrage', 'entier'), 'Ex. 148 200', 'Renseigner : kilométrage'],
    [champ('whatsapp', 'Contact WhatsApp', 'texte'), TEL, 'Renseigner : contact whatsapp'],
    [champ('duree', 'Durée calculée', 'calcule'), '', 'Calcul automatique en temps réel'],
    [champ('frais', 'Frais (CDF)', 'montant'), 'Ex. 25 000', 'Chiffres uniquement (espaces auto)'],
    [champ('code', 'Code (auto)', 'texte'), 'Saisir code', 'Renseigner : code'],
    [champ('quartier', 'Quartier (secteur)', 'texte'), 'Saisir quartier (secteur)', 'Secteur'],
  ])('%#: %o has placeholder %j and hint %j', (definition, placeholder, aide) => {
    const presentation = presenterChamp(definition);
    expect([presentation.placeholder, presentation.aide]).toEqual([placeholder, aide]);
  });
});
