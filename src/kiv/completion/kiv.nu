# nushell completion for kiv: kiv itself answers, from its own grammar. It
# becomes the external completer for kiv; other commands go on to the
# completer set before it, if any. In config.nu: source kiv.nu
let kiv_other_completer = $env.config.completions.external.completer?
$env.config.completions.external.enable = true
$env.config.completions.external.completer = {|spans|
  if ($spans.0 | path basename | str replace -r '\.exe$' '') != 'kiv' {
    return (if $kiv_other_completer != null { do $kiv_other_completer $spans })
  }
  # A value as nushell reads it back.
  let quoted = {|value| if ($value =~ '^[\w\-./=:+,@%^~]*$') { $value } else { $value | to json } }
  let reply = (with-env {KIV_COMPLETE: nu} { ^$spans.0 ...$spans | complete } | get stdout | lines)
  if ($reply | is-empty) { return [] }
  if $reply.0 != ':files' {
    return ($reply | each {|line|
      let parts = ($line | split row "\t")
      {value: (do $quoted $parts.0), description: ($parts.1? | default '')}
    })
  }
  # A path: nushell's own file completion, or, after an option's `=`, the
  # files that continue the path.
  let prefix = $reply.1
  if $prefix == '' { return null }
  let path = ($reply.2? | default '')
  let split = ($path | parse -r '^(?<dir>(?:.*/)?)(?<base>[^/]*)$' | first)
  let entries = (try { ls -a (if $split.dir == '' { '.' } else { $split.dir | path expand }) } catch { [] })
  $entries | each {|entry|
    let name = ($entry.name | path basename)
    if ($name | str starts-with $split.base) {
      let slash = (if $entry.type == dir { '/' } else { '' })
      {value: (do $quoted $"($prefix)($split.dir)($name)($slash)")}
    }
  }
}
