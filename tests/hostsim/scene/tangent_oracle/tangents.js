// Runs the independent tangent basis on a triangle list and prints its
// tangents, for the tangent tests to compare with ours.
//
//   node tangents.js PACKAGES_DIR < corners.txt
//
// Input: the corner count, then per corner "px py pz nx ny nz u v", three
// corners a triangle. Output: per corner "tx ty tz sign".
'use strict';
const path = require('path');
const fs = require('fs');

const packages = process.argv[2];
if (!packages) {
  process.stderr.write('usage: node tangents.js PACKAGES_DIR < corners.txt\n');
  process.exit(2);
}
const { generateTangents } = require(path.join(packages, 'mikktspace'));

const words = fs.readFileSync(0, 'utf8').split(/\s+/).filter((w) => w.length > 0);
const count = Number(words[0]);
if (!Number.isInteger(count) || count % 3 !== 0 || words.length !== 1 + 8 * count) {
  process.stderr.write('tangents.js: expected a corner count (a multiple of 3) and 8 numbers a corner\n');
  process.exit(2);
}
const positions = new Float32Array(3 * count);
const normals = new Float32Array(3 * count);
const uvs = new Float32Array(2 * count);
for (let c = 0; c < count; ++c) {
  const at = 1 + 8 * c;
  for (let k = 0; k < 3; ++k) {
    positions[3 * c + k] = Number(words[at + k]);
    normals[3 * c + k] = Number(words[at + 3 + k]);
  }
  uvs[2 * c] = Number(words[at + 6]);
  uvs[2 * c + 1] = Number(words[at + 7]);
}
const tangents = generateTangents(positions, normals, uvs);
const lines = [];
for (let c = 0; c < count; ++c) {
  const t = Array.from(tangents.subarray(4 * c, 4 * c + 4));
  lines.push(t.map((x) => x.toPrecision(9)).join(' '));
}
process.stdout.write(lines.join('\n') + '\n');
