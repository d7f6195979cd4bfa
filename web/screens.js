// The DOS screens' font, sized from their box so that a whole 80-column row
// shows in it: 13 px where there is room, less on a narrow screen (a
// phone's), never below 6 px. Every screen has the same width, so one size
// is measured and set on the page for all of them.

const columns = 80;
const largest = 13;
const smallest = 6;
let fitted = false;

// The size, in pixels to a tenth, whose 80 columns fill the screen's box.
function fittingSize(screen) {
  const style = getComputedStyle(screen);
  const room = screen.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const probe = document.createElement('span');
  probe.textContent = '0'.repeat(columns);
  probe.style.fontSize = '100px';
  screen.append(probe);
  const columnsAt100 = probe.getBoundingClientRect().width;
  probe.remove();
  if (!(room > 0 && columnsAt100 > 0)) return largest;
  const size = Math.floor((room / columnsAt100) * 1000) / 10;
  return Math.max(smallest, Math.min(largest, size));
}

// Measured once the first screen is there, and again when the window's
// width changes: not on each result, which would lay the page out anew.
export function fitScreens(again = false) {
  if (fitted && !again) return;
  const screen = document.querySelector('.screen');
  if (!screen) return;
  fitted = true;
  document.documentElement.style.setProperty('--screen-font', `${fittingSize(screen)}px`);
}
