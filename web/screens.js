// The DOS screens' font, sized from their box so that a whole 80-column row
// shows in it: 13 px where there is room, less on a narrow screen (a
// phone's), never below 6 px. Every screen has the same width: one size is
// measured, on an empty screen of that width kept out of sight, and set on
// the page for all of them, so that no screen of many rows is laid out to
// measure it.

const columns = 80;
const largest = 13;
const smallest = 6;
let probe = null;

function probeScreen() {
  if (!probe) {
    const box = document.createElement('div');
    box.className = 'screen-probe';
    box.setAttribute('aria-hidden', 'true');
    probe = document.createElement('pre');
    probe.className = 'screen';
    const row = document.createElement('span');
    row.textContent = '0'.repeat(columns);
    row.style.fontSize = '100px';
    probe.append(row);
    box.append(probe);
    document.querySelector('main').append(box);
  }
  return probe;
}

// The size, in pixels to a tenth, whose 80 columns fill the screen's box.
function fittingSize(screen) {
  const style = getComputedStyle(screen);
  const room = screen.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const columnsAt100 = screen.firstChild.getBoundingClientRect().width;
  if (!(room > 0 && columnsAt100 > 0)) return largest;
  const size = Math.floor((room / columnsAt100) * 1000) / 10;
  return Math.max(smallest, Math.min(largest, size));
}

// When the page starts, and again when the window's width changes.
export function fitScreens() {
  document.documentElement.style.setProperty('--screen-font', `${fittingSize(probeScreen())}px`);
}
