// The page's own texts, in French and English, and the language shown.
const texts = {
  fr: {
    tagline: 'Convertit les livres Vellumix (fichiers .89T, .9XT, .V2T, .89G, .9XG, .V2G ou texte brut) en livres ' +
      'Lisorama.',
    private: 'Vos fichiers ne quittent jamais votre ordinateur : la conversion se fait entièrement dans cette page.',
    choose: 'Choisir des fichiers', dropHint: 'ou les déposer ici',
    lineFeeds: 'Les lignes des textes bruts finissent aussi par LF seul',
    logInUtf8: 'Journal LOG.TXT en UTF-8, lignes finies par LF (sinon en code page 437 avec CR LF)',
    zip: 'Tout en un seul .zip', results: 'Résultats', language: 'English', languageCode: 'en',
    converted: '✓ Converti', failed: '✗ Échec', converting: 'Conversion…', waiting: 'En attente',
    cause: 'Cause : ', partial: 'sortie incomplète, non proposée', screen: 'Écran de la conversion',
    progress: 'Progression', bytes: 'octets', working: (n) => `${n} fichier(s) en cours…`,
    finished: (ok, bad) => `Terminé : ${ok} converti(s), ${bad} en échec.`,
    downloads: 'Fichiers à télécharger', crashed: 'La conversion s’est arrêtée : ',
    licence: 'Logiciel libre sous licence MIT, © les auteurs de vel2lis.',
    dropped: (n) => `… ${n} ligne(s) plus ancienne(s) de l’écran non gardée(s) …`,
    fromFile: 'Ouverte depuis un fichier, cette page ne peut pas charger son moteur de conversion : le navigateur ' +
      'le lui interdit. Servez son dossier (par exemple « python3 -m http.server » dans ce dossier, puis ouvrez ' +
      'http://localhost:8000/), ou ouvrez la page en un seul fichier, qui fonctionne telle quelle.',
    notLoaded: 'Le moteur de conversion n’a pas pu être chargé : rechargez la page.',
  },
  en: {
    tagline: 'Converts Vellumix books (.89T, .9XT, .V2T, .89G, .9XG, .V2G files or bare text) into Lisorama books.',
    private: 'Your files never leave your computer: the conversion happens entirely in this page.',
    choose: 'Choose files', dropHint: 'or drop them here',
    lineFeeds: 'Lines of bare texts also end at LF alone',
    logInUtf8: 'LOG.TXT in UTF-8 with LF line ends (otherwise in code page 437 with CR LF)',
    zip: 'All as one .zip', results: 'Results', language: 'Français', languageCode: 'fr',
    converted: '✓ Converted', failed: '✗ Failed', converting: 'Converting…', waiting: 'Waiting',
    cause: 'Cause: ', partial: 'incomplete output, not offered', screen: 'Screen of the conversion',
    progress: 'Progress', bytes: 'bytes', working: (n) => `${n} file(s) in progress…`,
    finished: (ok, bad) => `Finished: ${ok} converted, ${bad} failed.`,
    downloads: 'Files to download', crashed: 'The conversion stopped: ',
    licence: 'Free software under the MIT License, © the vel2lis authors.',
    dropped: (n) => `… ${n} earlier row(s) of the screen not kept …`,
    fromFile: 'Opened from a file, this page cannot load its conversion engine: the browser forbids it. Serve ' +
      'its folder (for example "python3 -m http.server" in that folder, then open http://localhost:8000/), or ' +
      'open the one-file page, which works as it is.',
    notLoaded: 'The conversion engine could not be loaded: reload the page.',
  },
};

let language = 'fr';

export function pageLanguage() {
  return language;
}

export function setPageLanguage(code) {
  language = code;
}

// The text named key in the page's language; a function of args for texts
// that hold numbers.
export function say(key, ...args) {
  const text = texts[language][key];
  return typeof text === 'function' ? text(...args) : text;
}
