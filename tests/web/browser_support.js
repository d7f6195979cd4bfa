// What the page's tests in Chromium share: the page served by
// tools/serve-web on a free port, and the browser's processes and memory.
'use strict';

const fs = require('fs');
const net = require('net');
const path = require('path');
const http = require('http');
const { spawn } = require('child_process');

const root = path.resolve(__dirname, '../..');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function serve() {
  const port = await freePort();
  const server = spawn(path.join(root, 'tools/serve-web'), [String(port)], { stdio: 'ignore', detached: true });
  const url = `http://127.0.0.1:${port}/`;
  for (let tries = 0; tries < 100; ++tries) {
    const up = await new Promise((resolve) => {
      http.get(url, (response) => resolve(response.statusCode === 200)).on('error', () => resolve(false));
    });
    if (up) return { url, pid: server.pid, stop: () => process.kill(-server.pid) };
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  process.kill(-server.pid);
  throw new Error('tools/serve-web did not answer');
}

// The browser's processes: every process this test started but the server.
function browserProcesses(serverPid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // The process ended while being looked at.
    }
  }
  const found = [];
  for (const stack = (children.get(process.pid) || []).filter((pid) => pid !== serverPid); stack.length > 0;) {
    const next = stack.pop();
    found.push(next);
    stack.push(...(children.get(next) || []));
  }
  return found;
}

// Their resident memory, in bytes.
function residentMemory(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const rss = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (rss) total += Number(rss[1]) * 1024;
    } catch {
      // The process has ended.
    }
  }
  return total;
}

module.exports = { serve, browserProcesses, residentMemory };
