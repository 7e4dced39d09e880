# Shared by tools/core.mk (the R-free core, built with DYADIX_NO_R) and
# tools/cpptest.mk (the other C++ tests, in a binary that embeds R): the units
# of the R-free core, their C++ tests, and the compile rules into $(BUILD)
# (set before this file is included).
# Registry and term declarations, state, terms, the term engine, model state,
# the model builder, the replay driver and its consumers (interval writer,
# rates, score board, risk-set sums), both models, extension callables, rate
# trees, the Newton step, the
# estimation units (fits, likelihoods, degree and sufficient statistics), the
# interval table and time utilities, the argument checks, and the bridge with
# its R-free hooks.
CORE := registry term_declaration term_record term_engine terms_degree terms_closure terms_dyadic data_context \
  term_names dyad_state rate_state event_history dyads matrix_size extension_api model_state replay_driver \
  input_checks model_builder model_replay dem_model rem_model sum_tree score_board rank_tree risk_sums newton_fit \
  core_update estimation poisson_fit ordinal_fit degree_estimates sufficient_stats tables time_utils arguments \
  r_bridge stream_model dyad_index partner_lists sparse_network stream_features stream_state stream_checkpoint effect_integrals \
  factorised_sums undirected_sums ongoing_sums stream_likelihood case_control
CORE_TESTS := test_registry test_term_engine test_terms_oracle test_dyad_state test_rate_state test_event_history \
  test_sum_tree test_score_board test_replay_driver test_risk_sums test_estimation test_tables test_data_context \
  test_stream_fit test_sparse_scoring

# The engines of the verbs that return plain results (the routines layer turns
# them into R objects): aggregation, simulation, held-out evaluation, and the
# parsing of measurement times.
CORE += aggregation simulation sparse_simulation evaluation sparse_scoring covariates
CORE_TESTS += test_aggregation test_simulation test_sparse_simulation test_evaluation test_models

$(BUILD)/src/%.o: src/%.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -c $< -o $@

$(BUILD)/tests/%.o: tests/cpp/%.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -c $< -o $@
