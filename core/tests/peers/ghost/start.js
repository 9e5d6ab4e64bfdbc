// Starts Ghost on 127.0.0.1 with SQLite and a fresh content folder, sets the site up with an
// owner, and makes a custom integration whose Admin API key it writes to <data>/admin-key.json
// once everything is ready (the tests wait for that file).
// Usage: node start.js <installed peer folder> <data folder> <port>
'use strict';
const path = require('path');
const fs = require('fs');

const [peer, data, port] = process.argv.slice(2);
const site = 'http://127.0.0.1:' + port;

// A fresh content folder; the bundled themes are shared with the install, read only.
const content = path.join(data, 'content');
for (const folder of ['data', 'images', 'media', 'files', 'logs', 'settings', 'themes', 'public']) {
  fs.mkdirSync(path.join(content, folder), { recursive: true });
}
for (const theme of ['casper', 'source']) {
  fs.symlinkSync(path.join(peer, 'content', 'themes', theme), path.join(content, 'themes', theme));
}

Object.assign(process.env, {
  NODE_ENV: 'production',
  url: site,
  server__host: '127.0.0.1',
  server__port: port,
  database__client: 'sqlite3',
  database__connection__filename: path.join(content, 'data', 'ghost.db'),
  database__useNullAsDefault: 'true',
  paths__contentPath: content,
  security__staffDeviceVerification: 'false',
  // Nothing leaves the machine: no update checks, no outside services, mail kept in memory.
  privacy__useTinfoil: 'true',
  mail__transport: 'stub',
  mail__from: 'ghost@example.test',
  logging__level: 'warn',
  logging__transports: '["stdout"]',
});

const owner = { email: 'owner@example.test', password: 'qW7t9LmZr4xHp2vK' };

async function call(method, route, body, headers = {}) {
  const answer = await fetch(site + '/ghost/api/admin/' + route, {
    method,
    headers: { 'Content-Type': 'application/json', Origin: site, ...headers },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(method + ' ' + route + ' answered ' + answer.status + ': ' + text);
  let json = {};
  try {
    json = JSON.parse(text);
  } catch (error) {
    // some answers are plain text ("Created")
  }
  return { answer, json };
}

async function ready() {
  for (let i = 0; i < 600; i++) {
    try {
      const answer = await fetch(site + '/ghost/api/admin/site/');
      if (answer.ok) return;
    } catch (error) {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('Ghost did not become ready');
}

async function main() {
  process.chdir(peer);
  require(path.join(peer, 'core', 'boot'))();
  await ready();
  await call('POST', 'authentication/setup/', {
    setup: [{ name: 'Owner', email: owner.email, password: owner.password, blogTitle: 'TOLVARA peer' }],
  });
  const session = await call('POST', 'session/', { username: owner.email, password: owner.password });
  const cookie = (session.answer.headers.get('set-cookie') || '').split(';')[0];
  const made = await call('POST', 'integrations/?include=api_keys', { integrations: [{ name: 'TOLVARA' }] },
    { Cookie: cookie });
  // A private site sends no webmentions to the sites that posts link to.
  await call('PUT', 'settings/', { settings: [{ key: 'is_private', value: true },
    { key: 'password', value: 'peer-site-password' }] }, { Cookie: cookie });
  const keys = made.json.integrations[0].api_keys;
  const admin = keys.find((key) => key.type === 'admin');
  const content = keys.find((key) => key.type === 'content');
  const file = path.join(data, 'admin-key.json');
  // The Admin API answers an admin key's secret in its pasteable form, "id:secret".
  const adminKey = admin.secret.includes(':') ? admin.secret : admin.id + ':' + admin.secret;
  fs.writeFileSync(file + '.tmp', JSON.stringify({ site, adminKey,
    contentKey: content ? content.secret : '' }));
  fs.renameSync(file + '.tmp', file);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
