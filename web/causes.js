// A failure's cause in the page's language. The core words every cause in
// English, "PLACE: WHAT" (PLACE the document's name, or a group variable's,
// and the line); WHAT is one of the texts below, put here into French.

// An inconsistency of a group's variable, as the calculator table reader
// words it.
const inconsistencies = {
  'empty name': 'nom vide',
  'name not zero-padded': 'nom non complété par des zéros',
  'name holds a byte not allowed in a file name': 'le nom contient un octet interdit dans un nom de fichier',
  'a lone folder entry': 'une entrée de dossier seule',
  'a variable entry outside any folder': 'une entrée de variable hors de tout dossier',
  'folder count does not fit the table': 'le nombre de variables du dossier ne tient pas dans la table',
  'folder entry where its folder\'s variables should be':
    'une entrée de dossier là où devraient être les variables de son dossier',
  'first block does not follow the table': 'le premier bloc ne suit pas la table',
  'block offsets not increasing inside the file': 'positions de blocs non croissantes dans le fichier',
  'text shorter than its cursor and end': 'texte plus court que son curseur et sa fin',
  'text does not end with 00 E0': 'le texte ne finit pas par 00 E0',
  'block too short': 'bloc trop court',
  'block runs past the end of the file': 'le bloc dépasse la fin du fichier',
  'block does not start with 00 00 00 00': 'le bloc ne commence pas par 00 00 00 00',
  'data length does not fill the block': 'la longueur des données ne remplit pas le bloc',
  'checksum does not match the data': 'la somme de contrôle ne correspond pas aux données',
};

// What a cause ends with, in English, and the same in French.
const endings = [
  [/name too short to form the output name$/, 'nom trop court pour former le nom de la sortie'],
  [/refusing a \.TXT input: it would be its own output$/, 'entrée .TXT refusée : elle serait sa propre sortie'],
  [/the last four characters of the name hold a "\/": the output would be written outside its directory$/,
   'les quatre derniers caractères du nom contiennent un « / » : la sortie serait écrite hors de son dossier'],
  [/the output name would have no base name \(only \.TXT\)$/,
   'le nom de la sortie n’aurait pas de base (seulement .TXT)'],
  [/hyperlink #L not closed on its line$/, 'lien #L non fermé sur sa ligne'],
  [/number that does not fit its type mark \(% or &\) after # or #C$/,
   'nombre qui ne tient pas dans le type que marque % ou & après # ou #C'],
  [/line longer than 32,766 bytes$/, 'ligne de plus de 32 766 octets'],
  [/calculator header shorter than 90 bytes$/, 'en-tête de calculatrice de moins de 90 octets'],
  [/document shorter than 8 bytes$/, 'document de moins de 8 octets'],
  [/a group of calculator variables, not one text variable$/,
   'un groupe de variables de calculatrice, pas une seule variable texte'],
  [/calculator variable is not text$/, 'la variable de calculatrice n’est pas un texte'],
  [/the chosen file could not be read$/, 'le fichier choisi n’a pas pu être lu'],
  [/the document changed while it was being read$/, 'le document a changé pendant sa lecture'],
  [/out of memory$/, 'mémoire insuffisante'],
  [/holds no text variable \(1 variable of another type\)$/,
   'ne contient aucune variable texte (1 variable d’un autre type)'],
  [/holds no text variable \((\d+) variables of other types\)$/,
   (count) => `ne contient aucune variable texte (${count} variables d’autres types)`],
  [/the output (.*) is the same file as the log$/,
   (output) => `la sortie ${output} est le même fichier que le journal`],
  [/inconsistent variable: (.*)$/, (problem) => `variable incohérente : ${inconsistencies[problem] || problem}`],
];

// The French of an English cause, its place kept as it is; null for a
// cause this does not know.
export function frenchCause(cause) {
  for (const [ending, french] of endings) {
    const match = ending.exec(cause);
    if (!match) continue;
    const said = typeof french === 'function' ? french(...match.slice(1)) : french;
    if (/^inconsistent variable: /.test(match[0]) && !inconsistencies[match[1]]) return null;
    // The place stays as it is, as the batch program gives it.
    return cause.slice(0, match.index) + said;
  }
  return null;
}

// The cause as the page shows it in that language: the English one where
// there is no French.
export function causeIn(language, cause) {
  return language === 'fr' ? frenchCause(cause) || cause : cause;
}
