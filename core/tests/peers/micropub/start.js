// A personal site on 127.0.0.1 with its own IndieAuth server and a Micropub endpoint served by
// the npm package micropub-express, which checks every token against the site's token endpoint.
//   /            the home page: endpoints in a Link header and in <link> elements
//   /meta/       a second page that points to an IndieAuth metadata document instead
//   /moved/      moved for good to the home page (301)
//   /auth        authorization endpoint (code flow with PKCE S256; redirects at once: the
//                test's broker plays the user who approves)
//   /token       token endpoint: code and refresh grants, revocation, and token verification
//   /micropub    the Micropub endpoint (micropub-express), q=config answered here
//   /media       the media endpoint
//   /_stored     what the site stored, as JSON, for the tests to read back
// Usage: node start.js <installed peer folder> <port>
'use strict';
const crypto = require('crypto');
const path = require('path');
const { createRequire } = require('module');

const [peer, port] = process.argv.slice(2);
const installed = createRequire(path.join(peer, 'package.json'));
const express = installed('express');
const multer = installed('multer');
const micropub = installed('micropub-express');

const app = express();
let site = '';
const codes = new Map();   // code -> grant
const tokens = new Map();  // access token -> { me, scope }
const refreshTokens = new Map();
const stored = { posts: [], media: [], revoked: [], tokenRequests: [], authRequests: [] };
const scopeOf = 'create media profile';

const random = () => crypto.randomBytes(12).toString('hex');
const challengeOf = (verifier) => crypto.createHash('sha256').update(verifier).digest('base64url');

function issue(me, scope) {
  const access = 'at-' + random();
  const refresh = 'rt-' + random();
  tokens.set(access, { me, scope });
  refreshTokens.set(refresh, { me, scope });
  return { access_token: access, token_type: 'Bearer', scope, me, refresh_token: refresh,
    expires_in: 3600, profile: { name: 'Ada Site', photo: site + '/ada.png' } };
}

// Relative endpoints: they resolve against the address that answered, not the one asked for.
app.get('/', (req, res) => {
  res.set('Link', '<' + site + '/auth>; rel="authorization_endpoint", <token>; rel=token_endpoint');
  res.type('html').send('<!doctype html><html><head><title>Ada</title>' +
    '<link rel="micropub" href="micropub"></head><body><a rel="micropub" href="/elsewhere">x</a></body></html>');
});

app.get('/moved/', (req, res) => res.redirect(301, '/'));

app.get('/meta/', (req, res) => {
  res.type('html').send('<html><head><link rel="indieauth-metadata" href="/metadata">' +
    '<link rel="micropub" href="/micropub"></head></html>');
});

app.get('/metadata', (req, res) => {
  res.json({ issuer: site + '/', authorization_endpoint: '/auth', token_endpoint: site + '/token',
    revocation_endpoint: site + '/revoke', authorization_response_iss_parameter_supported: true });
});

app.get('/auth', (req, res) => {
  const q = req.query;
  stored.authRequests.push(q);
  const bad = (why) => res.status(400).json({ error: 'invalid_request', error_description: why });
  if (q.response_type !== 'code') return bad('response_type must be code');
  if (!q.client_id || !q.redirect_uri || !q.state || !q.me) return bad('missing parameters');
  if (q.code_challenge_method !== 'S256' || !q.code_challenge) return bad('PKCE S256 is required');
  const code = 'c-' + random();
  codes.set(code, { clientId: q.client_id, redirect: q.redirect_uri, challenge: q.code_challenge,
    me: q.me, scope: q.scope || '' });
  const to = new URL(q.redirect_uri);
  to.searchParams.set('code', code);
  to.searchParams.set('state', q.state);
  to.searchParams.set('iss', site + '/');
  res.redirect(302, to.toString());
});

const form = express.urlencoded({ extended: false });

app.post('/token', form, (req, res) => {
  const b = req.body || {};
  stored.tokenRequests.push(b);
  if (b.action === 'revoke') { stored.revoked.push(b.token); tokens.delete(b.token); return res.sendStatus(200); }
  const refuse = (why) => res.status(400).json({ error: 'invalid_grant', error_description: why });
  if (b.grant_type === 'authorization_code') {
    const grant = codes.get(b.code);
    codes.delete(b.code);
    if (!grant) return refuse('unknown code');
    if (grant.clientId !== b.client_id || grant.redirect !== b.redirect_uri) return refuse('client or redirect differs');
    if (!b.code_verifier || challengeOf(b.code_verifier) !== grant.challenge) return refuse('code_verifier does not match');
    return res.json(issue(grant.me, grant.scope));
  }
  if (b.grant_type === 'refresh_token') {
    const old = refreshTokens.get(b.refresh_token);
    if (!old) return refuse('unknown refresh token');
    const access = 'at-' + random();
    tokens.set(access, old);
    return res.json({ access_token: access, token_type: 'Bearer', scope: old.scope });
  }
  return res.status(400).json({ error: 'unsupported_grant_type' });
});

// How micropub-express verifies a bearer token: the answer is form-encoded me and scope.
app.get('/token', (req, res) => {
  const token = (req.headers.authorization || '').replace(/^Bearer\s+/i, '');
  const known = tokens.get(token);
  if (!known) return res.status(401).json({ error: 'invalid_token' });
  res.type('application/x-www-form-urlencoded')
    .send(new URLSearchParams({ me: known.me, scope: known.scope }).toString());
});

app.post('/revoke', form, (req, res) => {
  stored.revoked.push((req.body || {}).token);
  tokens.delete((req.body || {}).token);
  res.sendStatus(200);
});

const inMemory = multer({ storage: multer.memoryStorage() });
app.post('/media', inMemory.single('file'), (req, res) => {
  const token = (req.headers.authorization || '').replace(/^Bearer\s+/i, '');
  if (!tokens.has(token)) return res.status(401).json({ error: 'unauthorized' });
  if (!req.file) return res.status(400).json({ error: 'invalid_request', error_description: 'no file part' });
  const name = 'm' + (stored.media.length + 1) + '-' + req.file.originalname;
  stored.media.push({ name, type: req.file.mimetype, size: req.file.size,
    sha256: crypto.createHash('sha256').update(req.file.buffer).digest('hex') });
  res.set('Location', '/files/' + name).status(201).end();
});

app.use('/micropub', micropub({
  logger: { debug () {}, info () {}, warn () {}, error (...a) { console.error(...a); }, trace () {}, fatal () {} },
  tokenReference: () => [{ me: site + '/', endpoint: site + '/token' },
    { me: site + '/meta/', endpoint: site + '/token' }],
  queryHandler: (q) => q === 'config' ? Promise.resolve({
    'media-endpoint': '/media',
    'syndicate-to': [{ uid: 'https://social.example/@ada', name: 'Ada on Social' }, { name: 'no uid' }],
    destination: [{ uid: site + '/', name: 'Main' }],
    'post-types': [{ type: 'note', name: 'Note' }, { name: 'nameless' }, { type: 'article' }]
  }) : Promise.resolve(undefined),
  handler: (doc, req) => {
    const files = {};
    for (const [kind, list] of Object.entries(doc.files || {})) {
      files[kind] = list.map(f => ({ filename: f.filename, size: f.buffer.length,
        sha256: crypto.createHash('sha256').update(f.buffer).digest('hex') }));
    }
    // The raw file field names ("photo" or "photo[]") that the package folds together.
    stored.posts.push({ type: doc.type, properties: doc.properties, mp: doc.mp || {}, files,
      fileFields: Object.keys(req.files || {}),
      contentType: req.headers['content-type'] });
    return Promise.resolve({ url: site + '/posts/' + stored.posts.length });
  }
}));

app.get('/_stored', (req, res) => res.json(stored));

const server = app.listen(Number(port), '127.0.0.1', () => {
  site = 'http://127.0.0.1:' + server.address().port;
});
