// Validates every *.graphql document in a folder against GitHub's published
// GraphQL schema. Exits non-zero on any error, or when the folder holds none.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

let graphql, published;
try {
  graphql = await import('graphql');
  ({ schema: published } = await import('@octokit/graphql-schema'));
} catch (error) {
  console.error(`${error.message}\nInstall the checker's packages first: scripts/install-deps (npm ci in tools/graphql-check).`);
  process.exit(1);
}
const { buildClientSchema, parse, validate } = graphql;

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node validate.mjs <folder of .graphql files>');
  process.exit(2);
}

let files;
try {
  files = readdirSync(folder).filter((name) => name.endsWith('.graphql')).sort();
} catch (error) {
  console.error(`cannot read ${folder}: ${error.message}`);
  process.exit(1);
}
if (files.length === 0) {
  console.error(`no .graphql documents in ${folder}`);
  process.exit(1);
}

const introspection = published.json.data ?? published.json;
const schema = buildClientSchema(introspection);

let failures = 0;
for (const name of files) {
  const text = readFileSync(join(folder, name), 'utf8');
  let errors;
  try {
    errors = validate(schema, parse(text));
  } catch (error) {
    errors = [error];
  }
  if (errors.length > 0) {
    failures += 1;
    for (const error of errors) console.error(`${name}: ${error.message}`);
  } else {
    console.log(`${name}: ok`);
  }
}
console.log(`${files.length - failures} of ${files.length} documents valid`);
process.exit(failures > 0 ? 1 : 0);
