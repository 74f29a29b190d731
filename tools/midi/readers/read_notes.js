// Prints the notes of a standard MIDI file as read by @tonejs/midi: one line "pitch start length velocity"
// a note, start and length in ticks, sorted by start then pitch. Used by the tests to check our MIDI export.
const fs = require ("fs");
const { Midi } = require ("@tonejs/midi");

const midi = new Midi (fs.readFileSync (process.argv[2]));
if (midi.header.tempos.length > 0)
    console.log (`bpm ${midi.header.tempos[0].bpm.toFixed (3)}`);
const notes = [];
for (const track of midi.tracks)
    for (const n of track.notes)
        notes.push ([n.ticks, n.midi, n.durationTicks, Math.round (n.velocity * 127)]);
notes.sort ((a, b) => a[0] - b[0] || a[1] - b[1]);
for (const [start, pitch, length, velocity] of notes)
    console.log (`${pitch} ${start} ${length} ${velocity}`);
