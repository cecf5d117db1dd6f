# Renders every document of a JSON list with the HTML and DocBook backends in
# one process, and answers each one's warnings and DocBook output as JSON.
require 'json'
require 'asciidoctor'

docs = JSON.parse($stdin.read)
results = docs.map do |text|
  entry = {}
  %w[html5 docbook5].each do |backend|
    logger = Asciidoctor::MemoryLogger.new
    Asciidoctor::LoggerManager.logger = logger
    out = Asciidoctor.convert(text, backend: backend, safe: :secure, standalone: true)
    entry[backend] = logger.messages
                           .select { |m| m[:severity] != :DEBUG && m[:severity] != :INFO }
                           .map { |m| m[:message].is_a?(String) ? m[:message] : m[:message][:text].to_s }
    entry['docbook'] = out if backend == 'docbook5'
  end
  entry
end
puts JSON.generate(results)
