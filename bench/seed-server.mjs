#!/usr/bin/env node
// Seeds a running mingtu-server through its API for the load generator: accounts of 20 children each, and for
// every child a history of learning records (first answers and reviews over the last 30 days, some wrong),
// a few games and readings. Writes one line "token childId userId" per child.
//   node bench/seed-server.mjs --port N --data-dir D [--children 1000] [--records 100] [--out targets.txt]
import fs from 'node:fs';
import https from 'node:https';
import crypto from 'node:crypto';

const args = Object.fromEntries(process.argv.slice(2).reduce((acc, v, i, a) => (i % 2 ? acc : [...acc, [a[i].replace(/^--/, ''), a[i + 1]]]), []));
const port = Number(args.port);
const dataDir = args['data-dir'];
const children = Number(args.children ?? 1000);
const records = Number(args.records ?? 100);
const out = args.out ?? 'targets.txt';
const perAccount = 20;  // the server's limit of children per account
if (!port || !dataDir) {
  console.error('usage: node bench/seed-server.mjs --port N --data-dir D [--children 1000] [--records 100] [--out targets.txt]');
  process.exit(2);
}
const agent = new https.Agent({ keepAlive: true, maxSockets: 8, ca: fs.readFileSync(`${dataDir}/tls/ca.pem`) });

function call(method, path, body, token) {
  return new Promise((resolve, reject) => {
    const payload = body ? JSON.stringify(body) : undefined;
    const req = https.request({ host: '127.0.0.1', port, method, path: `/api/v1${path}`, agent,
      headers: { 'Content-Type': 'application/json', Accept: 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) } },
    (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { text += c; });
      res.on('end', () => {
        const env = JSON.parse(text);
        if (!env.success) reject(new Error(`${method} ${path}: ${res.statusCode} ${text}`));
        else resolve(env.data);
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

function lastCode(email) {
  const lines = fs.readFileSync(`${dataDir}/outbox.jsonl`, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  return lines.filter((l) => l.to === email).pop().code;
}

// Runs the jobs with a fixed number in flight.
async function pool(jobs, width) {
  let next = 0;
  await Promise.all(Array.from({ length: width }, async () => { while (next < jobs.length) await jobs[next++](); }));
}

const dayMs = 86400000;
const targets = [];
const started = Date.now();
for (let a = 0; a * perAccount < children; ++a) {
  const email = `seed-${a}-${crypto.randomUUID().slice(0, 8)}@bench.test`;
  await call('POST', '/users/email/send-code', { email });
  const { token, userId } = await call('POST', '/users/email/register', { email, code: lastCode(email), password: 'bench-pass-1', nickname: '家长' });
  for (let c = 0; c < perAccount && targets.length < children; ++c) {
    const child = await call('POST', '/users/children', { userId, name: `孩子${a * perAccount + c + 1}` }, token);
    targets.push({ token, childId: child.id, userId });
  }
}
console.log(`${targets.length} children in ${((Date.now() - started) / 1000).toFixed(1)} s`);

const jobs = [];
for (const [n, t] of targets.entries()) {
  for (let i = 0; i < records; ++i) {
    const occurredAt = new Date(Date.now() - ((i * 7 + n) % 30) * dayMs - (i % 24) * 3600000).toISOString();
    const correct = (i + n) % 5 !== 0;
    jobs.push(() => call('POST', '/characters/learn', { eventId: crypto.randomUUID(), occurredAt, durationSeconds: 20 + (i % 40), isReview: true,
      userId: t.userId, childId: t.childId, charId: 1 + ((n * 13 + i) % 300), isCorrect: correct, quality: correct ? 4 : 1 }, t.token));
  }
  jobs.push(() => call('POST', '/games/record', { eventId: crypto.randomUUID(), occurredAt: new Date().toISOString(), userId: t.userId, childId: t.childId,
    gameId: 'find_char', score: 7, correct: 7, total: 10, duration: 40 }, t.token));
  jobs.push(() => call('POST', '/books/read', { eventId: crypto.randomUUID(), occurredAt: new Date().toISOString(), userId: t.userId, childId: t.childId,
    bookId: `book-${n % 6}`, completed: true }, t.token));
}
await pool(jobs, 8);
fs.writeFileSync(out, targets.map((t) => `${t.token} ${t.childId} ${t.userId}`).join('\n') + '\n');
console.log(`${jobs.length} records in ${((Date.now() - started) / 1000).toFixed(1)} s; targets in ${out}`);
agent.destroy();
