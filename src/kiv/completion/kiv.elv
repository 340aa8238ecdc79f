# elvish completion for kiv: kiv itself answers, from its own grammar; where
# it wants a path, elvish's own file completion applies. In rc.elv: use kiv
use str
set edit:completion:arg-completer[kiv] = {|@words|
  var reply = []
  try {
    set reply = [(env KIV_COMPLETE=elvish $words[0] $@words 2>/dev/null)]
  } catch { }
  if (and (> (count $reply) 1) (eq $reply[0] :files)) {
    var prefix = $reply[1]
    edit:complete-filename $reply[2] | each {|file|
      edit:complex-candidate $prefix$file[stem] &code-suffix=$file[code-suffix] &display=$prefix$file[stem]
    }
  } else {
    for line $reply {
      var value description = (str:split "\t" $line)
      edit:complex-candidate $value &display=$value' ('$description')'
    }
  }
}
