# Renders every document of a JSON list with the HTML and DocBook backends in
# one process, and answers each one's warnings, DocBook output and HTML
# output as JSON.  The input is the list itself, or an object holding it
# under "texts" with document attributes under "attributes".
require 'json'
require 'asciidoctor'

input = JSON.parse($stdin.read)
docs = input.is_a?(Hash) ? input['texts'] : input
attributes = input.is_a?(Hash) ? (input['attributes'] || {}) : {}
results = docs.map do |text|
  entry = {}
  %w[html5 docbook5].each do |backend|
    logger = Asciidoctor::MemoryLogger.new
    Asciidoctor::LoggerManager.logger = logger
    out = Asciidoctor.convert(text, backend: backend, safe: :secure, standalone: true,
                              attributes: attributes)
    entry[backend] = logger.messages
                           .select { |m| m[:severity] != :DEBUG && m[:severity] != :INFO }
                           .map { |m| m[:message].is_a?(String) ? m[:message] : m[:message][:text].to_s }
    entry[backend == 'docbook5' ? 'docbook' : 'html'] = out
  end
  entry
end
puts JSON.generate(results)
