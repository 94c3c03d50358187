'use strict';
// Stand-in runner for development and tests. The real runner package replaces this folder in a
// product bundle; this one honours the same contract with the shell and nothing more:
//
//   - writes config.json with {"cong": <port>} in VX_HOME once it listens on 127.0.0.1;
//   - GET /vo/song -> {"mo": <open profiles>, "chay": <running scripts>}
//   - GET /may-nay -> a small JSON object about this machine
//   - POST /vo/tat -> 200, then exits
//   - every request must carry x-vx-vo equal to VX_KHOA_VO (else 403; no VX_KHOA_VO: always 403);
//   - logs to VX_HOME/logs/vx-profiler.log;
//   - with VX_THEO_CHA=1, exits when the process that started it goes away.
//
// Tests script it through VX_HOME/may-chay-thu.json, read at start and on every request:
//   mo, chay        numbers reported by /vo/song (default 0)
//   song            "ok" (default), "loi" (500), "khong_json" (200 with a body that is not JSON)
//   nghe            false: never opens a port (stays alive, answers nothing)
//   cong            port to listen on (default 0: any free port)
//   cho_ms          delay before every reply, in milliseconds
//   tat_thoat       false: answers /vo/tat but keeps running
//   bo_qua_term     true: logs TERM and keeps running
// No dependencies beyond Node itself.

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const home = process.env.VX_HOME || process.cwd();
const key = process.env.VX_KHOA_VO || '';
const logFile = path.join(home, 'logs', 'vx-profiler.log');

function log(message) {
  try {
    fs.mkdirSync(path.dirname(logFile), { recursive: true });
    fs.appendFileSync(logFile, `[${Math.floor(Date.now() / 1000)}] ${message}\n`);
  } catch (_) {
    // a log that cannot be written changes nothing
  }
}

function control() {
  try {
    const c = JSON.parse(fs.readFileSync(path.join(home, 'may-chay-thu.json'), 'utf8'));
    return c && typeof c === 'object' ? c : {};
  } catch (_) {
    return {};
  }
}

function count(value) {
  return Number.isInteger(value) && value >= 0 ? value : 0;
}

function writePortFile(port) {
  const file = path.join(home, 'config.json');
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, JSON.stringify({ cong: port }));
  fs.renameSync(tmp, file);
}

function reply(res, status, body) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

// Compared in constant time, so the time a refusal takes tells nothing about how much of a
// guess was right. Without a key of its own the runner answers nobody.
function keyMatches(given) {
  if (key === '' || typeof given !== 'string') return false;
  const a = Buffer.from(given, 'utf8');
  const b = Buffer.from(key, 'utf8');
  return a.length === b.length && crypto.timingSafeEqual(a, b);
}

function handle(req, res) {
  const c = control();
  const route = `${req.method} ${req.url}`;
  if (!keyMatches(req.headers['x-vx-vo'])) {
    log(`${route} 403 (khoa vo sai)`);
    return reply(res, 403, { loi: 'khoa vo sai' });
  }
  if (route === 'GET /vo/song') {
    if (c.song === 'loi') {
      log(`${route} 500`);
      return reply(res, 500, { loi: 'thu' });
    }
    log(`${route} 200`);
    if (c.song === 'khong_json') return reply(res, 200, 'xin chao');
    return reply(res, 200, { mo: count(c.mo), chay: count(c.chay) });
  }
  if (route === 'GET /may-nay') {
    log(`${route} 200`);
    return reply(res, 200, { ten: os.hostname(), he: process.platform, pid: process.pid });
  }
  if (route === 'POST /vo/tat') {
    const exit = c.tat_thoat !== false;
    log(`${route} 200${exit ? '' : ' (o lai)'}`);
    if (exit) res.on('finish', () => process.exit(0));
    return reply(res, 200, { tat: exit });
  }
  log(`${route} 404`);
  return reply(res, 404, { loi: 'khong co' });
}

function followParent() {
  if (process.env.VX_THEO_CHA !== '1') return;
  const parent = process.ppid;
  setInterval(() => {
    if (process.ppid !== parent) {
      log('vo da thoat - dung');
      process.exit(0);
    }
  }, 1000);
}

function main() {
  const c = control();
  log(`bat dau pid=${process.pid} nut=${process.env.VX_NUT || ''} trung_tam=${process.env.VX_TRUNG_TAM_URL || ''} ` +
      `ban=${process.env.VX_APP_BAN || ''} theo_cha=${process.env.VX_THEO_CHA || ''}`);
  process.on('SIGTERM', () => {
    const keep = control().bo_qua_term === true;
    log(`nhan SIGTERM${keep ? ' (bo qua)' : ''}`);
    if (!keep) process.exit(0);
  });
  followParent();
  if (c.nghe === false) {
    log('khong nghe cong');
    setInterval(() => {}, 60 * 60 * 1000);
    return;
  }
  const server = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      const delay = count(control().cho_ms);
      if (delay > 0) setTimeout(() => handle(req, res), delay);
      else handle(req, res);
    });
  });
  server.on('error', (e) => {
    log(`loi cong: ${e.message}`);
    process.exit(1);
  });
  server.listen(count(c.cong), '127.0.0.1', () => {
    const port = server.address().port;
    writePortFile(port);
    log(`nghe cong ${port}`);
  });
}

main();
